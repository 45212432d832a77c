#pragma once

#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace kelu::services
{

Q_DECLARE_LOGGING_CATEGORY(lcEvents)

// Sends an event of `sender`: `emitIt` emits its signal later, from the event loop of the
// sender's thread. Events therefore never re-enter the code that sent them, and all events
// reach their receivers in the order they were sent, whichever object sent them. The name
// (`panel:show`, …) goes to the log category kelu.events.
template <typename Emit> void sendEvent(QObject* sender, const char* name, Emit emitIt)
{
    qCDebug(lcEvents) << "send" << name;
    QMetaObject::invokeMethod(sender, std::move(emitIt), Qt::QueuedConnection);
}

} // namespace kelu::services
