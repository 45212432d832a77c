#include "store/localdb/LocalDatabase.h"

#include "store/localdb/Logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <array>
#include <openssl/crypto.h>
#include <sqlite3.h>

namespace kelu::store
{

using services::Done;
using services::LocalCache;
using services::Result;

namespace
{

const QString kNotOpen = QStringLiteral("lokale Datenbank nicht geöffnet");
const QString kRowWithoutId = QStringLiteral("row_without_id");

constexpr const char* kCreateTables[] = {
    "create table if not exists rows (tbl text not null, id text not null, data text not null, "
    "primary key (tbl, id))",
    "create table if not exists outbox (pos integer primary key, mutation text not null)",
    "create table if not exists meta (key text primary key, value text)",
};

constexpr const char kUpsertRow[] = "insert into rows (tbl, id, data) values (?1, ?2, ?3) "
                                    "on conflict (tbl, id) do update set data = excluded.data";
constexpr const char kUpsertMeta[] = "insert into meta (key, value) values (?1, ?2) "
                                     "on conflict (key) do update set value = excluded.value";

QString messageOf(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A prepared statement that finalises itself. Texts are bound as copies so a caller's
// temporary buffer may go away before the step.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : m_rc(sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr)) {}
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return m_rc == SQLITE_OK; }

    bool bind(int index, const QByteArray& utf8)
    {
        return sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    bool bind(int index, const QString& text) { return bind(index, text.toUtf8()); }
    bool bind(int index, qint64 value) { return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK; }
    bool bindNull(int index) { return sqlite3_bind_null(m_stmt, index) == SQLITE_OK; }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return sqlite3_step(m_stmt); }
    // Makes the statement ready for the next set of parameters.
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    // The column's bytes, valid until the next step or reset.
    QByteArray rawText(int column) const
    {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
        return QByteArray::fromRawData(data, sqlite3_column_bytes(m_stmt, column));
    }
    QString text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc;
};

// "BEGIN DEFERRED" … "COMMIT"; anything not committed is rolled back when the scope
// ends, so an error on the way leaves the file as it was before the call.
class Transaction
{
public:
    explicit Transaction(sqlite3* db)
        : m_db(db), m_rc(sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr))
    {
    }
    ~Transaction()
    {
        if (m_rc == SQLITE_OK && !m_committed && !sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return m_rc == SQLITE_OK; }
    bool commit()
    {
        m_committed = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return m_committed;
    }

private:
    sqlite3* m_db;
    int m_rc;
    bool m_committed = false;
};

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A stored row or mutation back into JSON; a text that does not parse fails the load.
std::optional<QJsonValue> parseStored(const QByteArray& text, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

// The file does not fit the key, is no database or is damaged: only then is deleting it
// the cure. Busy, I/O, permission or full-disk errors say nothing about the content, and
// deleting for them would throw away an outbox the backend has not seen yet.
bool fileUnusable(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Removes the database file and the journal files SQLite may keep beside it: a journal
// left from the old file would otherwise be played back into the new one.
void deleteDatabaseFiles(const QString& file)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = file + QLatin1String(suffix);
        if (QFile::exists(name) && !QFile::remove(name))
            qCWarning(lcLocalDb) << "could not delete" << name;
    }
}

} // namespace

LocalDatabase::~LocalDatabase()
{
    close();
}

QString LocalDatabase::newKey()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    const QString key = QString::fromLatin1(bytes.toHex());
    OPENSSL_cleanse(words.data(), sizeof(words));
    return key;
}

bool LocalDatabase::isAllowedTable(QStringView table)
{
    static constexpr QStringView kTables[] = {u"tasks",    u"lists",      u"profiles",    u"clients",
                                              u"projects", u"milestones", u"time_entries"};
    for (const QStringView allowed : kTables)
        if (table == allowed)
            return true;
    return false;
}

std::optional<QString> LocalDatabase::tableError(QStringView table)
{
    if (isAllowedTable(table))
        return std::nullopt;
    return QStringLiteral("unknown_table");
}

void LocalDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

LocalDatabase::Attempt LocalDatabase::attemptOpen(const QString& path, const QString& key, int busyTimeoutMs)
{
    sqlite3* db = nullptr;
    auto fail = [&db](int code) {
        Attempt a{code, db ? messageOf(db) : QString::fromUtf8(sqlite3_errstr(code))};
        sqlite3_close_v2(db);
        db = nullptr;
        return a;
    };

    // The service serialises every use of the connection, so SQLite's own mutex is not needed.
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_busy_timeout(db, busyTimeoutMs);

    // The key is a passphrase; SQLCipher derives the page key with its defaults.
    QByteArray keyStatement = "PRAGMA key='" + key.toUtf8().replace('\'', "''") + '\'';
    rc = sqlite3_exec(db, keyStatement.constData(), nullptr, nullptr, nullptr);
    OPENSSL_cleanse(keyStatement.data(), size_t(keyStatement.size()));
    if (rc != SQLITE_OK)
        return fail(rc);

    // The first read of the schema is where a wrong key or a file that is no database shows.
    {
        Statement check(db, "select count(*) from sqlite_master");
        if (!check.prepared())
            return fail(sqlite3_errcode(db));
        rc = check.step();
        if (rc != SQLITE_ROW)
            return fail(rc);
    }

    for (const char* sql : kCreateTables) {
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return fail(rc);
    }

    m_db = db;
    return {};
}

Result<> LocalDatabase::open(const QString& path, const QString& key, int busyTimeoutMs)
{
    close();
    // SQLCipher refuses an empty passphrase; the file would then be plain SQLite.
    if (key.isEmpty())
        return Result<>::failure(QStringLiteral("leerer Datenbankschlüssel"));

    const Attempt first = attemptOpen(path, key, busyTimeoutMs);
    if (!first.error.isEmpty() && !fileUnusable(first.code)) {
        qCWarning(lcLocalDb).noquote() << "opening the local database failed:" << first.error;
        return Result<>::failure(first.error);
    }
    if (!first.error.isEmpty()) {
        // The cache is a copy of the backend: start again with an empty file.
        qCWarning(lcLocalDb).noquote()
            << "local database unreadable (" + first.error + "), starting with an empty one";
        deleteDatabaseFiles(path);
        const Attempt second = attemptOpen(path, key, busyTimeoutMs);
        if (!second.error.isEmpty()) {
            qCWarning(lcLocalDb).noquote() << "opening the new local database failed:" << second.error;
            return Result<>::failure(second.error);
        }
    }
    return Done{};
}

QString LocalDatabase::lastError() const
{
    return messageOf(m_db);
}

std::optional<qint64> LocalDatabase::parseCursor(QStringView text)
{
    // Strict: no blanks, no exponent, no hexadecimal, nothing after the digits.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10); // ok is false on overflow
    if (!ok)
        return std::nullopt;
    return value;
}

Result<LocalCache> LocalDatabase::load()
{
    if (!m_db)
        return Result<LocalCache>::failure(kNotOpen);
    // One read transaction, so the four reads see the same state of the file.
    Transaction tx(m_db);
    if (!tx.begun())
        return Result<LocalCache>::failure(lastError());

    LocalCache cache;
    {
        Statement select(m_db, "select tbl, data from rows order by tbl, id");
        if (!select.prepared())
            return Result<LocalCache>::failure(lastError());
        QString table;
        QJsonArray tableRows;
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            const QString tbl = select.text(0);
            if (tbl != table) {
                if (!tableRows.isEmpty())
                    cache.rows.insert(table, tableRows);
                table = tbl;
                tableRows = QJsonArray();
            }
            QString error;
            const auto row = parseStored(select.rawText(1), &error);
            if (!row)
                return Result<LocalCache>::failure(error);
            tableRows.append(*row);
        }
        if (rc != SQLITE_DONE)
            return Result<LocalCache>::failure(lastError());
        if (!tableRows.isEmpty())
            cache.rows.insert(table, tableRows);
    }

    {
        Statement select(m_db, "select mutation from outbox order by pos");
        if (!select.prepared())
            return Result<LocalCache>::failure(lastError());
        int rc;
        while ((rc = select.step()) == SQLITE_ROW) {
            QString error;
            const auto mutation = parseStored(select.rawText(0), &error);
            if (!mutation)
                return Result<LocalCache>::failure(error);
            cache.outbox.append(*mutation);
        }
        if (rc != SQLITE_DONE)
            return Result<LocalCache>::failure(lastError());
    }

    std::optional<QString> meta[2];
    {
        Statement select(m_db, "select value from meta where key = ?1");
        if (!select.prepared())
            return Result<LocalCache>::failure(lastError());
        const char* keys[] = {"cursor", "user_id"};
        for (int k = 0; k < 2; ++k) {
            select.bind(1, QByteArray(keys[k]));
            const int rc = select.step();
            if (rc == SQLITE_ROW && !select.isNull(0))
                meta[k] = select.text(0);
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                return Result<LocalCache>::failure(lastError());
            select.reset();
        }
    }
    if (!tx.commit())
        return Result<LocalCache>::failure(lastError());

    cache.cursor = meta[0] ? parseCursor(*meta[0]) : std::nullopt;
    cache.userId = meta[1];
    return cache;
}

Result<> LocalDatabase::upsertRows(const QString& table, const QJsonArray& rows)
{
    Statement upsert(m_db, kUpsertRow);
    if (!upsert.prepared())
        return Result<>::failure(lastError());
    const QByteArray tbl = table.toUtf8();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QJsonValue id = row.value(QStringLiteral("id"));
        if (!value.isObject() || !id.isString())
            return Result<>::failure(kRowWithoutId);
        if (!upsert.bind(1, tbl) || !upsert.bind(2, id.toString()) || !upsert.bind(3, compact(row)) ||
            upsert.step() != SQLITE_DONE)
            return Result<>::failure(lastError());
        upsert.reset();
    }
    return Done{};
}

Result<> LocalDatabase::inTransaction(const std::function<Result<>()>& work)
{
    Transaction tx(m_db);
    if (!tx.begun())
        return Result<>::failure(lastError());
    // A failed step returns early and the transaction rolls back on the way out.
    if (Result<> r = work(); !r.ok())
        return r;
    if (!tx.commit())
        return Result<>::failure(lastError());
    return Done{};
}

Result<> LocalDatabase::saveRows(const QString& table, const QJsonArray& rows)
{
    if (const auto error = tableError(table))
        return Result<>::failure(*error);
    if (!m_db)
        return Result<>::failure(kNotOpen);
    return inTransaction([&] { return upsertRows(table, rows); });
}

Result<> LocalDatabase::deleteRows(const QString& table, const QStringList& ids)
{
    if (const auto error = tableError(table))
        return Result<>::failure(*error);
    if (!m_db)
        return Result<>::failure(kNotOpen);
    return inTransaction([&]() -> Result<> {
        Statement remove(m_db, "delete from rows where tbl = ?1 and id = ?2");
        if (!remove.prepared())
            return Result<>::failure(lastError());
        const QByteArray tbl = table.toUtf8();
        for (const QString& id : ids) {
            if (!remove.bind(1, tbl) || !remove.bind(2, id) || remove.step() != SQLITE_DONE)
                return Result<>::failure(lastError());
            remove.reset();
        }
        return Done{};
    });
}

Result<> LocalDatabase::replaceTable(const QString& table, const QJsonArray& rows)
{
    if (const auto error = tableError(table))
        return Result<>::failure(*error);
    if (!m_db)
        return Result<>::failure(kNotOpen);
    // Clearing and refilling in one transaction: a refused row must not leave the table
    // empty, or a restart would come up without the rows it had.
    return inTransaction([&]() -> Result<> {
        {
            Statement clear(m_db, "delete from rows where tbl = ?1");
            if (!clear.prepared() || !clear.bind(1, table) || clear.step() != SQLITE_DONE)
                return Result<>::failure(lastError());
        }
        if (auto r = upsertRows(table, rows); !r.ok())
            return r;
        return Done{};
    });
}

Result<> LocalDatabase::saveOutbox(const QJsonArray& mutations)
{
    if (!m_db)
        return Result<>::failure(kNotOpen);
    return inTransaction([&]() -> Result<> {
        if (sqlite3_exec(m_db, "delete from outbox", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Result<>::failure(lastError());
        Statement insert(m_db, "insert into outbox (pos, mutation) values (?1, ?2)");
        if (!insert.prepared())
            return Result<>::failure(lastError());
        qint64 pos = 0;
        for (const QJsonValue& mutation : mutations) {
            if (!mutation.isObject())
                return Result<>::failure(QStringLiteral("mutation_not_object"));
            if (!insert.bind(1, pos++) || !insert.bind(2, compact(mutation.toObject())) ||
                insert.step() != SQLITE_DONE)
                return Result<>::failure(lastError());
            insert.reset();
        }
        return Done{};
    });
}

Result<> LocalDatabase::setMeta(const char* key, const std::optional<QString>& value)
{
    Statement upsert(m_db, kUpsertMeta);
    if (!upsert.prepared() || !upsert.bind(1, QByteArray(key)) ||
        !(value ? upsert.bind(2, *value) : upsert.bindNull(2)) || upsert.step() != SQLITE_DONE)
        return Result<>::failure(lastError());
    return Done{};
}

Result<> LocalDatabase::setCursor(std::optional<qint64> cursor)
{
    if (!m_db)
        return Result<>::failure(kNotOpen);
    return setMeta("cursor", cursor ? std::optional<QString>(QString::number(*cursor)) : std::nullopt);
}

Result<> LocalDatabase::reset(const std::optional<QString>& userId)
{
    if (!m_db)
        return Result<>::failure(kNotOpen);
    // Emptying and recording the new owner in one transaction: a reset that reports
    // failure must not have thrown the stored content away already.
    return inTransaction([&]() -> Result<> {
        constexpr const char kEmptyAll[] = "delete from rows; delete from outbox; delete from meta;";
        if (sqlite3_exec(m_db, kEmptyAll, nullptr, nullptr, nullptr) != SQLITE_OK)
            return Result<>::failure(lastError());
        if (auto r = setMeta("user_id", userId); !r.ok())
            return r;
        return Done{};
    });
}

} // namespace kelu::store
