/*
 * Compares a device's rows with the rows the server returns and describes each difference as a
 * line of text. rowDifferences indexes both lists by id and passes every field pair through
 * comparable, which brings instants and times of day into one form. ServerRows supplies the server
 * side with a blocking read through its own client. An empty result means equal only for the
 * fields passed in, and both sides need the "id" field to be matched.
 */
#include "soak/Convergence.h"

#include "sync/domain/Records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QTimeZone>

namespace kelu::soak
{

using namespace Qt::StringLiterals;

namespace
{

// Only fields listed here have their offset and precision evened out. An instant in any other
// field is compared as plain text, so "Z" and "+00:00" would differ there.
bool isInstantField(QStringView field)
{
    namespace f = sync::field;
    for (const char* name : {f::kCreatedAt, f::kCompletedAt, f::kDeletedAt, f::kArchivedAt, f::kDoneAt,
                             f::kStartedAt, f::kEndedAt})
        if (field == QLatin1StringView(name))
            return true;
    return false;
}

// "2025-03-01T10:00:00.123Z" and "2025-03-01T11:00:00.123000+01:00" name the same instant:
// both become "2025-03-01T10:00:00.123000Z". Nothing for a text that is no instant.
std::optional<QString> canonicalInstant(const QString& text)
{
    // Groups: 1 date, 2 to 4 hour, minute and second, 5 fraction, 6 zone, 7 to 9 sign, hours and
    // minutes of the offset. Missing seconds read as 0, and a missing zone counts as UTC.
    static const QRegularExpression form(
        uR"(^(\d{4}-\d{2}-\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?([Zz]|([+-])(\d{2})(?::?(\d{2}))?)?$)"_s);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    const QTime time(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (m.capturedLength(7) > 0) {
        // "+01:30" gives 3600 + 1800 = 5400 seconds, "-01:30" gives -5400. Missing offset minutes
        // read as 0.
        offsetSeconds = m.captured(8).toInt() * 3600 + m.captured(9).toInt() * 60;
        if (m.captured(7) == u"-")
            offsetSeconds = -offsetSeconds;
    }
    const QDateTime utc = QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
    // Microseconds are what the database keeps; the client writes milliseconds.
    const QString micro = m.captured(5).leftJustified(6, u'0', true);
    // The fraction is added as text because QTime holds no more than milliseconds. It is padded or
    // cut to six digits, not rounded: "123" becomes "123000" and "123456789" becomes "123456".
    return utc.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'.' + micro + u'Z';
}

// For the report only. Long values are cut here, so two that differ late can look the same in a
// line although they were compared in full.
QString shown(const QJsonValue& value)
{
    if (value.isUndefined())
        return u"(absent)"_s;
    if (value.isString())
        return u'"' + value.toString().left(80) + u'"';
    if (value.isObject() || value.isArray()) {
        const QJsonDocument doc =
            value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(value.toArray());
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact)).left(200);
    }
    // QJsonDocument takes only objects and arrays, so a plain value is wrapped in an array and the
    // brackets are cut off again: [true] becomes true.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// If an id occurs twice the later row wins, and rows without an id share the empty key.
QMap<QString, QJsonObject> byId(const QList<QJsonObject>& rows)
{
    QMap<QString, QJsonObject> out;
    for (const QJsonObject& row : rows)
        out.insert(row.value(u"id").toString(), row);
    return out;
}

} // namespace

// Only strings are changed. A text in an instant field that cannot be parsed is returned as it is
// and so still counts when it differs.
QJsonValue comparable(QStringView field, const QJsonValue& value)
{
    if (!value.isString())
        return value;
    const QString text = value.toString();
    if (isInstantField(field)) {
        if (const std::optional<QString> instant = canonicalInstant(text))
            return *instant;
    } else if (field == QLatin1StringView(sync::field::kDueTime) && text.size() == 5) {
        // "09:30" becomes "09:30:00"; a time that already has seconds is left alone.
        return text + u":00"_s;
    }
    return value;
}

QStringList rowDifferences(QStringView table, std::span<const char* const> fields,
                           const QList<QJsonObject>& device, const QList<QJsonObject>& server)
{
    // The maps are ordered by key, so the lines come out in a stable order by id: first the rows
    // only the device has, then the rest.
    const QMap<QString, QJsonObject> mine = byId(device);
    const QMap<QString, QJsonObject> theirs = byId(server);
    QStringList out;
    for (auto it = mine.begin(); it != mine.end(); ++it)
        if (!theirs.contains(it.key()))
            out << u"%1 %2: only on the device (deleted_at %3)"_s.arg(table, it.key(),
                                                                      shown(it->value(u"deleted_at")));
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        const auto own = mine.constFind(it.key());
        if (own == mine.constEnd()) {
            out << u"%1 %2: only on the server (deleted_at %3)"_s.arg(table, it.key(),
                                                                      shown(it->value(u"deleted_at")));
            continue;
        }
        for (const char* name : fields) {
            const QString field = QString::fromLatin1(name);
            const QJsonValue a = own->value(field);
            const QJsonValue b = it->value(field);
            // The comparison uses the evened-out forms, but the line shows the original values of
            // both sides.
            if (comparable(field, a) != comparable(field, b))
                out << u"%1 %2: %3 device %4, server %5"_s.arg(table, it.key(), field, shown(a), shown(b));
        }
    }
    return out;
}

ServerRows::ServerRows(const QString& baseUrl, const QString& publishableKey, const QString& accessToken)
    : m_client(m_transport, {baseUrl, publishableKey, 60000})
{
    m_client.setAccessToken(accessToken);
}

std::optional<QList<QJsonObject>> ServerRows::read(const QString& table, std::span<const char* const> fields)
{
    QStringList names;
    for (const char* f : fields)
        names << QString::fromLatin1(f);
    QCoro::Task<sync::Result<QJsonArray>> task =
        m_client.select(table, sync::Query().select(names.join(u',')).order(u"id"_s), sync::schema::array(),
                        sync::ErrorKind::Read);
    // Waits in a nested event loop until the reply is in, so other events of this thread are
    // handled meanwhile.
    const sync::Result<QJsonArray> result = QCoro::waitFor(std::move(task));
    if (!result.ok()) {
        // The message stays after a later successful read, so it only says something right after a
        // read that returned nothing.
        m_error = u"%1: status %2 %3"_s.arg(table).arg(result.error().status).arg(result.error().message);
        return std::nullopt;
    }
    QList<QJsonObject> rows;
    for (const QJsonValue& row : result.value())
        rows << row.toObject();
    return rows;
}

} // namespace kelu::soak
