/*
 * Connects a page to the process's command table and event bus. Commands are awaited and their
 * outcome is repacked as a BridgeResult; events pass through as JSON. Both objects are held by
 * reference and must outlive the calls made here.
 */
#include "bridge/ShellBridge.h"

#include "store/CommandTable.h"
#include "store/EventBus.h"

#include <QPointer>

namespace kelu::bridge
{

ShellBridge::ShellBridge(store::CommandTable& commands, store::EventBus& events)
    : m_commands(commands), m_events(events)
{
}

QCoro::Task<BridgeResult<QJsonValue>> ShellBridge::invoke(QString command, QJsonObject args)
{
    auto task = m_commands.call(std::move(command), std::move(args));
    const store::CommandResult r = co_await task;
    if (!r.ok())
        co_return BridgeResult<QJsonValue>::failure(r.error);
    co_return r.value;
}

Subscription ShellBridge::listen(const QString& event, QObject* context,
                                 std::function<void(const QJsonValue&)> handler)
{
    // The guard makes a handler whose view is gone a no-op even before the subscription
    // is ended.
    QPointer<QObject> guard(context);
    // A null guard alone is ambiguous: it means either no context was given or the context is
    // destroyed. Only the second case may silence the handler.
    const bool guarded = context != nullptr;
    const auto id =
        m_events.subscribe(event, [guard, guarded, handler = std::move(handler)](const QJsonValue& v) {
            if (guarded && !guard)
                return;
            handler(v);
        });
    // The subscription may outlive the bus; ending it then does nothing.
    QPointer<store::EventBus> bus(&m_events);
    return Subscription([bus, id] {
        if (bus)
            bus->unsubscribe(id);
    });
}

void ShellBridge::broadcast(const QString& event, const QJsonValue& payload)
{
    m_events.send(event, payload);
}

} // namespace kelu::bridge
