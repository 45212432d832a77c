/*
 * Passes the system's reachability changes to a listener, reduced to the moments when the network
 * goes away or returns. levelOf() maps Qt's states to three levels, and ReachabilityEdges
 * remembers whether the last known one was disconnected. The subscription's lambda shares
 * ownership of that memory.
 */
#include "sync/wire/NetworkNotices.h"

#include "sync/domain/Logging.h"

#include <QNetworkInformation>
#include <QObject>
#include <memory>

namespace kelu::sync
{

std::optional<bool> ReachabilityEdges::report(Level level)
{
    // "Unknown" says nothing about the network, so it neither ends nor starts an outage.
    if (level == Level::Unknown)
        return std::nullopt;
    // Disconnected, Disconnected, Unknown, Connected gives false, nothing, nothing, true. A first
    // Connected gives nothing, since `m_gone` starts false.
    const bool wasGone = std::exchange(m_gone, level == Level::Disconnected);
    if (m_gone != wasGone)
        return !m_gone;
    return std::nullopt;
}

namespace
{

ReachabilityEdges::Level levelOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return ReachabilityEdges::Level::Unknown;
    case QNetworkInformation::Reachability::Disconnected:
        return ReachabilityEdges::Level::Disconnected;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        // Even a local network may reach the backend; a reload finds out.
        break;
    }
    return ReachabilityEdges::Level::Connected;
}

} // namespace

NetworkNotices systemNetworkNotices()
{
    return [](NetworkListener listener) -> std::function<void()> {
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()) {
            qCInfo(lcSync) << "Keine Netzwerkmeldungen des Systems verfügbar";
            return [] {};
        }
        QNetworkInformation* info = QNetworkInformation::instance();
        auto edges = std::make_shared<ReachabilityEdges>();
        // Seeds the memory with the present state and drops the result. A listener that subscribes
        // while offline is not told so, but does hear of the return.
        edges->report(levelOf(info->reachability()));
        auto* context = new QObject;
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                         [edges, listener](QNetworkInformation::Reachability reachability) {
                             if (const std::optional<bool> notice = edges->report(levelOf(reachability)))
                                 listener(*notice);
                         });
        // Deleting the context object cuts the connection. The function may be called only once,
        // since it deletes the same object each time.
        return [context] { delete context; };
    };
}

} // namespace kelu::sync
