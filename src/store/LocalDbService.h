#pragma once

#include "store/CommandResult.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::store
{

class CommandTable;
class CredentialStore;

// The process side of the local database: the seven local_db_* commands over one
// LocalDatabase that lives on a worker thread of its own.
//
// Commands are serialised by the connection lock, in the order they were called: each
// one, including the opening it may have to do first, runs to completion before the next
// starts. The first command opens the file: it creates the folder, reads the database
// key from the credential store (creating and storing one if there is none) and opens the
// file on the worker, so the key derivation never blocks the calling thread. A failed
// opening leaves the database closed and the next command tries again from the start.
//
// All calls are made on the thread that owns the service (the GUI thread), which is also
// where the credential store is used. Results are delivered on that thread.
class LocalDbService
{
public:
    // `databasePath` is the file, normally databasePathIn(the local application-data
    // folder). The credential store must outlive the commands that use it.
    LocalDbService(QString databasePath, CredentialStore& credentials);
    // Commands still waiting for the lock fail with "lokale Datenbank geschlossen"; the
    // one in progress on the worker is waited for, so nothing it writes is cut short.
    ~LocalDbService();
    LocalDbService(const LocalDbService&) = delete;
    LocalDbService& operator=(const LocalDbService&) = delete;

    // <localAppData>/<application id>/local.db
    static QString databasePathIn(const QString& localAppDataDir);
    const QString& databasePath() const;

    // local_db_load, local_db_save_rows, local_db_delete_rows, local_db_replace_table,
    // local_db_save_outbox, local_db_set_cursor, local_db_reset. The handlers keep the
    // service's state alive on their own, so a table that outlives the service answers
    // "lokale Datenbank geschlossen" instead of touching freed memory.
    void registerCommands(CommandTable& table);

    // The commands' operations, for callers inside the process.
    QCoro::Task<CommandResult> load();
    QCoro::Task<CommandResult> saveRows(QString table, QJsonArray rows);
    QCoro::Task<CommandResult> deleteRows(QString table, QStringList ids);
    QCoro::Task<CommandResult> replaceTable(QString table, QJsonArray rows);
    QCoro::Task<CommandResult> saveOutbox(QJsonArray mutations);
    QCoro::Task<CommandResult> setCursor(std::optional<qint64> cursor);
    QCoro::Task<CommandResult> reset(std::optional<QString> userId);

    // Called on the worker thread right before (true) and after (false) each piece of
    // database work; for diagnostics and tests. Set it before the first command.
    using WorkerProbe = std::function<void(bool entering)>;
    void setWorkerProbe(WorkerProbe probe);

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace kelu::store
