#pragma once

// A page's bridge over the real process pieces (command table and event bus) whose browser
// only records the addresses it was asked to open; the deep link coming back is delivered
// as the shell delivers it.

#include "bridge/ShellBridge.h"
#include "store/CommandTable.h"
#include "store/EventBus.h"

#include "support/TestSupport.h"

#include <QStringList>

namespace kelu::test
{

class RecordingBridge : public bridge::Bridge
{
public:
    // Both must outlive the bridge.
    RecordingBridge(store::CommandTable& commands, store::EventBus& events)
        : m_events(events), m_shell(commands, events)
    {
    }

    bool hasShell() const override { return true; }
    QCoro::Task<bridge::BridgeResult<QJsonValue>> invoke(QString command, QJsonObject args = {}) override
    {
        return m_shell.invoke(std::move(command), std::move(args));
    }
    bridge::Subscription listen(const QString& event, QObject* context,
                                std::function<void(const QJsonValue&)> handler) override
    {
        return m_shell.listen(event, context, std::move(handler));
    }
    void broadcast(const QString& event, const QJsonValue& payload) override
    {
        m_shell.broadcast(event, payload);
    }
    bridge::BridgeResult<> openUrl(const QString& url) override
    {
        if (!bridge::isOpenableUrl(url))
            return bridge::BridgeResult<>::failure(QStringLiteral("Adresse nicht erlaubt"));
        opened.append(url);
        return bridge::Done{};
    }

    // The deep link coming back from the browser, delivered like the shell delivers it.
    void callback(const QString& address)
    {
        m_events.send(QStringLiteral("auth:callback"), address);
        drainEvents();
    }

    QStringList opened;

private:
    store::EventBus& m_events;
    bridge::ShellBridge m_shell;
};

} // namespace kelu::test
