#pragma once

#include "bridge/Bridge.h"

namespace kelu::store
{
class CommandTable;
class EventBus;
} // namespace kelu::store

namespace kelu::bridge
{

// The bridge of a page inside the desktop shell: commands go to the process's command
// table, events come from and go to its event bus.
class ShellBridge final : public Bridge
{
public:
    ShellBridge(store::CommandTable& commands, store::EventBus& events);

    bool hasShell() const override { return true; }
    QCoro::Task<BridgeResult<QJsonValue>> invoke(QString command, QJsonObject args = {}) override;
    Subscription listen(const QString& event, QObject* context,
                        std::function<void(const QJsonValue&)> handler) override;
    void broadcast(const QString& event, const QJsonValue& payload) override;

private:
    store::CommandTable& m_commands;
    store::EventBus& m_events;
};

} // namespace kelu::bridge
