#include "store/CommandTable.h"

#include "store/Logging.h"

#include <QLoggingCategory>

namespace kelu::store
{

namespace
{
QCoro::Task<CommandResult> runSync(CommandTable::SyncHandler handler, Args args)
{
    co_return handler(args);
}
} // namespace

void CommandTable::add(const QString& name, AsyncHandler handler)
{
    Q_ASSERT_X(!m_handlers.contains(name), "CommandTable::add", qPrintable(name));
    m_handlers.insert(name, std::move(handler));
}

void CommandTable::addSync(const QString& name, SyncHandler handler)
{
    add(name, [handler = std::move(handler)](Args args) { return runSync(handler, std::move(args)); });
}

QStringList CommandTable::names() const
{
    QStringList out = m_handlers.keys();
    out.sort();
    return out;
}

QCoro::Task<CommandResult> CommandTable::call(QString name, QJsonObject args) const
{
    const auto it = m_handlers.constFind(name);
    if (it == m_handlers.constEnd())
        co_return CommandResult::failure(QStringLiteral("unbekannter Befehl: %1").arg(name));
    // Copy the handler so that the call does not depend on the table's storage while it is
    // suspended.
    const AsyncHandler handler = *it;
    try {
        // Built in statements of their own: GCC 12 destroys temporaries inside a co_await
        // operand twice.
        Args decoded(name, std::move(args));
        QCoro::Task<CommandResult> task = handler(std::move(decoded));
        co_return co_await task;
    } catch (const ArgumentError& e) {
        co_return CommandResult::failure(e.text());
    } catch (const std::exception& e) {
        qCWarning(lcStore) << "command" << name << "raised" << e.what();
        co_return CommandResult::failure(QString::fromUtf8(e.what()));
    }
}

} // namespace kelu::store
