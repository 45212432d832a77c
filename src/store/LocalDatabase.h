#pragma once

#include "store/CommandResult.h"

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
// Every operation answers its JSON result or an error text; a failed write leaves what
// was stored before untouched.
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

    // Opens (creating if absent) the file with the key. When the file does not fit the key
    // or is damaged, it is deleted and opened once more, empty; the cache is only a copy of
    // the backend, so losing it must not block start-up. Errors that say nothing about the
    // file's content (busy, I/O, permissions) are returned without deleting anything.
    // `busyTimeoutMs` exists so tests can provoke a busy file without waiting seconds.
    CommandResult open(const QString& path, const QString& key, int busyTimeoutMs = kBusyTimeoutMs);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // {rows, outbox, cursor, userId}; fails as a whole when a stored text is not JSON.
    CommandResult load();
    // Upserts the rows (JSON objects with a text `id`) into the table, all or none.
    CommandResult saveRows(const QString& table, const QJsonArray& rows);
    // Deletes the ids from the table, all or none; ids not stored are no error.
    CommandResult deleteRows(const QString& table, const QStringList& ids);
    // Makes the table hold exactly the given rows. One transaction: if a row is refused,
    // the table keeps its previous rows.
    CommandResult replaceTable(const QString& table, const QJsonArray& rows);
    // Replaces the whole outbox with the mutations (JSON objects), in the given order, all
    // or none.
    CommandResult saveOutbox(const QJsonArray& mutations);
    // Stores the pull cursor, or clears it with std::nullopt.
    CommandResult setCursor(std::optional<qint64> cursor);
    // Empties rows, outbox and meta and records whose data the file now holds (nobody
    // with std::nullopt), in one transaction.
    CommandResult reset(const std::optional<QString>& userId);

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

    CommandResult notOpen() const;
    // Runs `work` in one transaction, committed only when it succeeds.
    CommandResult inTransaction(const std::function<CommandResult()>& work);
    CommandResult upsertRows(const QString& table, const QJsonArray& rows);
    CommandResult setMeta(const char* key, const std::optional<QString>& value);
    QString lastError() const;

    sqlite3* m_db = nullptr;
};

} // namespace kelu::store
