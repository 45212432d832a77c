#pragma once

#include "store/Args.h"
#include "store/CommandResult.h"

#include <QCoroTask>
#include <QHash>
#include <functional>

namespace kelu::store
{

// The process commands the pages may call: name plus a JSON object of camelCase
// arguments in, a JSON result or an error text out. Handlers take their Args by value
// because a handler may suspend and outlive the caller's copy.
class CommandTable
{
public:
    using AsyncHandler = std::function<QCoro::Task<CommandResult>(Args)>;
    using SyncHandler = std::function<CommandResult(const Args&)>;

    void add(const QString& name, AsyncHandler handler);
    void addSync(const QString& name, SyncHandler handler);

    bool contains(const QString& name) const { return m_handlers.contains(name); }
    QStringList names() const;

    // Never throws: an unknown command, an argument error or an exception of the
    // handler all become the error text of the result.
    QCoro::Task<CommandResult> call(QString name, QJsonObject args = {}) const;

private:
    QHash<QString, AsyncHandler> m_handlers;
};

} // namespace kelu::store
