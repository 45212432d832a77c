#pragma once

#include "services/LocalPersistence.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <sqlite3.h>

namespace kelu::test
{

// A second, plain connection to the database file, for looking at and tampering with it
// the way another program (or a damaged disk) would.
class RawConnection
{
public:
    explicit RawConnection(const QString& path, std::optional<QByteArray> key = std::nullopt)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr);
        if (key)
            sqlite3_key(m_db, key->constData(), int(key->size()));
    }
    ~RawConnection() { sqlite3_close_v2(m_db); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Result code of the statements; message() tells more.
    int exec(const QString& sql)
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    QString message() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // The first column of the first row, or nullopt for no row / NULL / an error.
    std::optional<QString> scalar(const QString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::optional<QString> out;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }

    // Whether the schema can be read: false for a wrong key or a file that is no database.
    bool readable() { return exec(QStringLiteral("select count(*) from sqlite_master")) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

inline QJsonObject jsonObject(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonArray jsonArray(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

inline QByteArray fileHead(const QString& path, int bytes = 16)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(bytes);
}

inline QByteArray fileContent(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A loaded cache as one JSON object {rows, outbox, cursor, userId}, so that whole contents
// compare against one literal and print readably when they differ. Nothing is lost on the
// way: a table with an empty list stays apart from a missing one, and the cursor stays a
// 64-bit integer.
inline QJsonObject asJson(const services::LocalCache& cache)
{
    QJsonObject rows;
    for (auto it = cache.rows.cbegin(); it != cache.rows.cend(); ++it)
        rows.insert(it.key(), it.value());
    return QJsonObject{
        {QStringLiteral("rows"), rows},
        {QStringLiteral("outbox"), cache.outbox},
        {QStringLiteral("cursor"), cache.cursor ? QJsonValue(*cache.cursor) : QJsonValue()},
        {QStringLiteral("userId"), cache.userId ? QJsonValue(*cache.userId) : QJsonValue()},
    };
}

// Only the rows, as {table: [rows]}.
inline QJsonObject rowsOf(const services::LocalCache& cache)
{
    return asJson(cache)[QStringLiteral("rows")].toObject();
}

// What a database with nothing stored loads as.
inline const QJsonObject kEmptyLoad =
    jsonObject(R"({"rows": {}, "outbox": [], "cursor": null, "userId": null})");

inline const QByteArray kPlainSqliteHeader = QByteArray("SQLite format 3\0", 16);

} // namespace kelu::test
