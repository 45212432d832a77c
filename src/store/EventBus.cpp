#include "store/EventBus.h"

#include "store/Logging.h"

#include <QThread>
#include <algorithm>

namespace kelu::store
{

EventBus::EventBus(QObject* parent) : QObject(parent) {}

EventBus::SubscriptionId EventBus::subscribe(const QString& event, Handler handler)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const SubscriptionId id = m_nextId++;
    m_subscribers.push_back({id, event, std::move(handler)});
    return id;
}

void EventBus::unsubscribe(SubscriptionId id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    std::erase_if(m_subscribers, [id](const Subscriber& s) { return s.id == id; });
}

void EventBus::send(const QString& event, const QJsonValue& payload)
{
    qCDebug(lcEvents).noquote() << "send" << event;
    // Queued even on the bus thread: a sender never re-enters its subscribers, and events
    // from several threads line up in one queue in the order they were sent.
    QMetaObject::invokeMethod(
        this, [this, event, payload] { deliver(event, payload); }, Qt::QueuedConnection);
}

void EventBus::deliver(const QString& event, const QJsonValue& payload)
{
    // Handlers may subscribe or unsubscribe while we deliver: work on the ids known now
    // and look each one up again before calling it.
    std::vector<SubscriptionId> ids;
    for (const auto& s : m_subscribers)
        if (s.event == event)
            ids.push_back(s.id);
    for (const SubscriptionId id : ids) {
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                               [id](const Subscriber& s) { return s.id == id; });
        if (it == m_subscribers.end())
            continue;
        const Handler handler = it->handler; // the handler may end its own subscription
        handler(payload);
    }
    emit delivered(event, payload);
}

} // namespace kelu::store
