#pragma once

#include "services/LocalPersistence.h"
#include "services/Result.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>

struct sqlite3;

namespace kelu::store
{

// The encrypted local cache: one SQLCipher file holding the synchronised rows, the outbox,
// the pull cursor and the id of the user the cache belongs to. Rows and mutations are
// opaque JSON; only a row's `id` is read.
//
// One connection, synchronous, not thread-safe: the owner makes sure that only one
// thread uses an instance at a time (LocalDbService runs it on its worker thread).
// Every operation answers its value or an error text; a failed write leaves what was
// stored before untouched.
class LocalDatabase
{
public:
    static constexpr int kBusyTimeoutMs = 5000;

    LocalDatabase() = default;
    ~LocalDatabase();
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // A new database key: 32 bytes of the system's cryptographic random generator as 64
    // lowercase hexadecimal characters. SQLCipher derives the page key from it.
    static QString newKey();

    // The seven table names rows may be stored under.
    static bool isAllowedTable(QStringView table);
    // "unknown_table" for a name that is not one of them, else nothing.
    static std::optional<QString> tableError(QStringView table);

    // Opens (creating if absent) the file with the key. When the file does not fit the key
    // or is damaged, it is deleted and opened once more, empty; the cache is only a copy of
    // the backend, so losing it must not block start-up. Errors that say nothing about the
    // file's content (busy, I/O, permissions) are returned without deleting anything.
    // `busyTimeoutMs` exists so tests can provoke a busy file without waiting seconds.
    services::Result<> open(const QString& path, const QString& key, int busyTimeoutMs = kBusyTimeoutMs);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Everything stored: rows per table (tables without rows left out) in the text order of
    // their ids, the outbox in its order, cursor and owner. Fails as a whole when a stored
    // text is not JSON.
    services::Result<services::LocalCache> load();
    // Upserts the rows (JSON objects with a text `id`) into the table, all or none.
    services::Result<> saveRows(const QString& table, const QJsonArray& rows);
    // Deletes the ids from the table, all or none; ids not stored are no error.
    services::Result<> deleteRows(const QString& table, const QStringList& ids);
    // Makes the table hold exactly the given rows. One transaction: if a row is refused,
    // the table keeps its previous rows.
    services::Result<> replaceTable(const QString& table, const QJsonArray& rows);
    // Replaces the whole outbox with the mutations (JSON objects), in the given order, all
    // or none.
    services::Result<> saveOutbox(const QJsonArray& mutations);
    // Stores the pull cursor, or clears it with std::nullopt.
    services::Result<> setCursor(std::optional<qint64> cursor);
    // Empties rows, outbox and meta and records whose data the file now holds (nobody
    // with std::nullopt), in one transaction.
    services::Result<> reset(const std::optional<QString>& userId);

    // "+12" → 12, "-3" → -3; anything that is not a whole signed 64-bit decimal → nullopt.
    static std::optional<qint64> parseCursor(QStringView text);

private:
    // One open attempt; on failure the connection is closed again and the SQLite result
    // code and message are reported.
    struct Attempt {
        int code = 0;
        QString error;
    };
    Attempt attemptOpen(const QString& path, const QString& key, int busyTimeoutMs);

    // Runs `work` in one transaction, committed only when it succeeds.
    services::Result<> inTransaction(const std::function<services::Result<>()>& work);
    services::Result<> upsertRows(const QString& table, const QJsonArray& rows);
    services::Result<> setMeta(const char* key, const std::optional<QString>& value);
    QString lastError() const;

    sqlite3* m_db = nullptr;
};

} // namespace kelu::store
