#pragma once

#include "services/LocalPersistence.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace kelu::store
{

class CredentialStore;

// The process side of the local database: the data layer's persistence over one
// LocalDatabase that lives on a worker thread of its own.
//
// Operations are serialised by the connection lock, in the order they were called: each
// one, including the opening it may have to do first, runs to completion before the next
// starts. The first operation opens the file: it creates the folder, reads the database
// key from the credential store (creating and storing one if there is none) and opens the
// file on the worker, so the key derivation never blocks the calling thread. A failed
// opening leaves the database closed and the next operation tries again from the start.
//
// All calls are made on the thread that owns the service (the GUI thread), which is also
// where the credential store is used. Results are delivered on that thread. An operation
// keeps the service's state alive on its own: one still waiting or running when the service
// is destroyed answers "lokale Datenbank geschlossen" instead of touching freed memory.
class LocalDbService final : public services::LocalPersistence
{
public:
    // `databasePath` is the file, normally databasePathIn(the local application-data
    // folder). The credential store must outlive the operations that use it.
    LocalDbService(QString databasePath, CredentialStore& credentials);
    // Operations still waiting for the lock fail with "lokale Datenbank geschlossen"; the
    // one in progress on the worker is waited for, so nothing it writes is cut short.
    ~LocalDbService() override;
    // What the destructor does, for an owner that shares the service: operations still
    // waiting fail, the one in progress is waited for, the connection is closed and the
    // worker thread ends. Every later operation fails. Call it before the event loop ends
    // when something else (a coroutine that will never resume) may keep the service: a
    // worker still running when the process exits races its own shut-down.
    void close();
    LocalDbService(const LocalDbService&) = delete;
    LocalDbService& operator=(const LocalDbService&) = delete;

    // <localAppData>/<application id>/local.db
    static QString databasePathIn(const QString& localAppDataDir);
    // The credential store's user name under which the database key is kept.
    static QString keyUser();
    const QString& databasePath() const;

    // A failed load answers nothing and logs its error text (category kelu.localdb).
    QCoro::Task<std::optional<services::LocalCache>> load() override;
    // A table outside the seven of LocalDatabase is refused with "unknown_table" before
    // the file is touched, even before it is opened.
    QCoro::Task<services::WriteError> saveRows(QString table, QJsonArray rows) override;
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList ids) override;
    // Makes the table hold exactly these rows (all or none).
    QCoro::Task<services::WriteError> replaceTable(QString table, QJsonArray rows);
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray mutations) override;
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64> cursor) override;
    QCoro::Task<services::WriteError> reset(std::optional<QString> userId) override;

    // Called on the worker thread right before (true) and after (false) each piece of
    // database work; for diagnostics and tests. Set it before the first operation.
    using WorkerProbe = std::function<void(bool entering)>;
    void setWorkerProbe(WorkerProbe probe);

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

} // namespace kelu::store
