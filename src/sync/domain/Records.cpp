/*
 * Turns JSON rows of the synced tables and replies read online into typed records, answering
 * nothing when a required field is missing or a value has the wrong type or shape. Synced rows
 * pass through a Reader that completes them, so the record's `row` holds the defaults next to the
 * received fields; replies pass through one that leaves gaps as they are. The Reader collects
 * failures in one flag, which finish() checks after the fields are read. The value checks serve
 * the Reader, and the table functions map between enum, table name and pulled columns.
 */
#include "sync/domain/Records.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kelu::sync
{

// ---------------------------------------------------------------------------------------
// Tables and fields

namespace
{

// These arrays have static storage, so the spans that pulledFields() hands out stay valid. The
// size in the type must follow the list: a longer list does not compile, while a shorter one
// leaves null pointers at the end, which pulledFieldList() would turn into empty names.
constexpr std::array<const char*, 9> kProfileFields = {
    "id",       "display_name",     "locale",          "timezone",   "dock_side",
    "settings", "analytics_opt_in", "onboarding_done", "field_clock"};
constexpr std::array<const char*, 9> kClientFields = {
    "id", "owner_id", "name", "color", "notes", "sort_key", "archived_at", "deleted_at", "field_clock"};
constexpr std::array<const char*, 11> kProjectFields = {
    "id",           "owner_id",  "name",        "color",      "target_date", "status_override",
    "template_key", "client_id", "archived_at", "deleted_at", "field_clock"};
constexpr std::array<const char*, 8> kMilestoneFields = {
    "id", "project_id", "title", "due_date", "done_at", "sort_key", "deleted_at", "field_clock"};
constexpr std::array<const char*, 7> kListFields = {"id",        "owner_id",   "name",       "sort_key",
                                                    "client_id", "deleted_at", "field_clock"};
// The recurrence origin that normaliseTask() also looks for is not in this list, so
// pulledFieldList() does not name it.
constexpr std::array<const char*, 20> kTaskFields = {
    "id",     "created_by", "assignee_id",  "project_id", "list_id",    "parent_task_id", "title",
    "notes",  "status",     "priority",     "due_date",   "due_time",   "duration_min",   "recurrence_rule",
    "source", "sort_key",   "completed_at", "created_at", "deleted_at", "field_clock"};
constexpr std::array<const char*, 7> kTimeEntryFields = {"id",       "user_id",    "task_id",    "started_at",
                                                         "ended_at", "deleted_at", "field_clock"};

} // namespace

// The switch has no default label, so a compiler can warn when a new table lacks a case. The empty
// text after it is reached only by a value outside the enum.
const char* tableNameLatin1(Table table)
{
    switch (table) {
    case Table::Profiles:
        return table::kProfiles;
    case Table::Clients:
        return table::kClients;
    case Table::Projects:
        return table::kProjects;
    case Table::Milestones:
        return table::kMilestones;
    case Table::Lists:
        return table::kLists;
    case Table::Tasks:
        return table::kTasks;
    case Table::TimeEntries:
        return table::kTimeEntries;
    }
    return "";
}

QString tableName(Table table)
{
    return QString::fromLatin1(tableNameLatin1(table));
}

// Searches the synced tables in turn and compares exactly, case included. An unknown name gives
// nothing, so names from outside can be passed in without a check beforehand.
std::optional<Table> tableFromName(QStringView name)
{
    for (Table t : kSyncedTables)
        if (name == QLatin1String(tableNameLatin1(t)))
            return t;
    return std::nullopt;
}

QStringList syncedTableNames()
{
    QStringList names;
    for (Table t : kSyncedTables)
        names << tableName(t);
    return names;
}

// The result is a view of the static arrays and nothing is copied. Its order is the order of the
// names in pulledFieldList().
std::span<const char* const> pulledFields(Table table)
{
    switch (table) {
    case Table::Profiles:
        return kProfileFields;
    case Table::Clients:
        return kClientFields;
    case Table::Projects:
        return kProjectFields;
    case Table::Milestones:
        return kMilestoneFields;
    case Table::Lists:
        return kListFields;
    case Table::Tasks:
        return kTaskFields;
    case Table::TimeEntries:
        return kTimeEntryFields;
    }
    return {};
}

// Joins the names with commas and no spaces; for the profiles the text starts with
// `id,display_name,locale`.
QString pulledFieldList(Table table)
{
    QStringList names;
    for (const char* f : pulledFields(table))
        names << QString::fromLatin1(f);
    return names.join(QLatin1Char(','));
}

// ---------------------------------------------------------------------------------------
// Value checks

bool isDate(QStringView text)
{
    // The pattern fixes the shape, since ISO parsing by itself is not held to this exact form. The
    // QDate step then rejects days that do not exist: 2023-02-29 has the right shape but is no
    // date. The pattern is static, so it is built once, on first use.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!re.match(text).hasMatch())
        return false;
    return QDate::fromString(text.toString(), Qt::ISODate).isValid();
}

bool isTimeOfDay(QStringView text)
{
    // Hours run from 00 to 23 and minutes from 00 to 59, both with two digits. Seconds are not
    // accepted here, so a text such as 09:30:00 must go through cutTimeOfDay() first.
    static const QRegularExpression re(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d$"));
    return re.match(text).hasMatch();
}

// Keeps the first five characters: 09:30:00 becomes 09:30. A shorter text comes back whole, and
// nothing is checked, so the caller still has to test the result with isTimeOfDay().
QString cutTimeOfDay(const QString& text)
{
    return text.left(5);
}

namespace
{

// Shared by both timestamp checks. The time is required, seconds and a fraction of one to nine
// digits are optional, and the offset may be Z, +02, +0200 or +02:00.
bool timestampMatches(QStringView text, bool offsetRequired)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[Tt ]([01]\\d|2[0-3]):[0-5]\\d(:[0-5]\\d(\\.\\d{1,9})?)?"
                       "([Zz]|[+-]\\d{2}(:?\\d{2})?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // Group 5 is the whole offset, Z included. Its length is 0 when the group took no part in the
    // match, so 2024-05-01T10:00 passes isTimestamp() but not isTimestampWithOffset().
    if (offsetRequired && m.capturedLength(5) == 0)
        return false;
    // The pattern only counts the digits of the date; this rejects months and days that are not in
    // the calendar, such as 2024-13-01.
    return QDate::fromString(m.captured(1), Qt::ISODate).isValid();
}

} // namespace

bool isTimestamp(QStringView text)
{
    return timestampMatches(text, false);
}

bool isTimestampWithOffset(QStringView text)
{
    return timestampMatches(text, true);
}

bool isColor(QStringView text)
{
    static const QRegularExpression re(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return re.match(text).hasMatch();
}

// JSON has one number type, so a whole number is told by its value: 3 and 3.0 both count, 3.5 does
// not. The range is not limited here; callers that convert to an integer type must check it
// themselves.
bool isInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return std::isfinite(d) && d == std::floor(d);
}

// Written in UTC with three digits of milliseconds, so 0 gives 1970-01-01T00:00:00.000Z.
// parseInstantMs() reads this form back to the same number for the four-digit years it accepts.
QString isoTimestamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

namespace
{

// These are 64-bit so that the products in parseInstantMs() are computed in 64 bits; a day count
// times the milliseconds of a day soon exceeds an int.
constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// Accepts 0 to 9 only. QChar::isDigit() would also accept digits of other scripts, for which
// subtracting the code of 0 does not give the value.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Answers 0 to 99, or -1 when either character is missing or not a digit. The length is tested
// before the characters are read, so callers may pass a position at or past the end and need only
// test for a negative result.
int twoDigits(QStringView text, qsizetype at)
{
    if (at + 2 > text.size() || !isAsciiDigit(text[at]) || !isAsciiDigit(text[at + 1]))
        return -1;
    return (text[at].unicode() - u'0') * 10 + (text[at + 1].unicode() - u'0');
}

} // namespace

// Scans by hand with `at` as the position of the next unread character. A date alone means
// midnight, and a missing offset means UTC, not local time. It also takes forms that isTimestamp()
// refuses, such as a bare date or a comma before the fraction.
std::optional<qint64> parseInstantMs(QStringView text)
{
    // YYYY-MM-DD
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const int century = twoDigits(text, 0);
    const int yearRest = twoDigits(text, 2);
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    if (century < 0 || yearRest < 0 || month < 0 || day < 0)
        return std::nullopt;
    // The year is put together from two pairs, so 19 and 70 give 1970. The validity test covers
    // month and day ranges as well as leap years.
    const QDate date(century * 100 + yearRest, month, day);
    if (!date.isValid())
        return std::nullopt;

    qsizetype at = 10;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millis = 0;
    if (at < text.size() && (text[at] == u'T' || text[at] == u't' || text[at] == u' ')) {
        hour = twoDigits(text, at + 1);
        // Once a separator follows the date, hour and minute are both required. The -1 for a
        // missing colon takes the same way out as a pair that is not made of digits.
        minute = at + 3 < text.size() && text[at + 3] == u':' ? twoDigits(text, at + 4) : -1;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return std::nullopt;
        // Steps over the separator, the hour, the colon and the minute: from 10 to 16, where
        // seconds or an offset may follow.
        at += 6;
        if (at < text.size() && text[at] == u':') {
            second = twoDigits(text, at + 1);
            if (second < 0 || second > 59)
                return std::nullopt;
            at += 3;
            if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
                ++at;
                int digits = 0;
                while (at < text.size() && isAsciiDigit(text[at])) {
                    // Digits after the third are read but dropped, so the fraction is cut and not
                    // rounded: .123987 gives 123. The counter still goes up for them, so the
                    // padding below knows that nothing is missing.
                    if (digits < 3)
                        millis = millis * 10 + (text[at].unicode() - u'0');
                    ++digits;
                    ++at;
                }
                // A point or comma with no digit after it is an error, not a fraction of zero.
                if (digits == 0)
                    return std::nullopt;
                // Pads a short fraction to milliseconds: .5 is read as 5 and becomes 500, .25
                // becomes 250.
                for (int i = digits; i < 3; ++i)
                    millis *= 10;
            }
        }
    }

    int offsetMinutes = 0;
    if (at < text.size()) {
        const QChar sign = text[at];
        if (sign == u'Z' || sign == u'z') {
            ++at;
        } else if (sign == u'+' || sign == u'-') {
            const int offsetHours = twoDigits(text, at + 1);
            // Moves past the sign and the hours before they are checked. With too few characters
            // `at` may now lie beyond the end, but then the hours are -1 and the range test below
            // returns.
            at += 3;
            int offsetMins = 0;
            // The minutes of an offset are optional, and so is the colon before them. A colon with
            // nothing after it fails, because twoDigits() then answers -1.
            if (at < text.size()) {
                if (text[at] == u':')
                    ++at;
                offsetMins = twoDigits(text, at);
                at += 2;
            }
            if (offsetHours < 0 || offsetHours > 23 || offsetMins < 0 || offsetMins > 59)
                return std::nullopt;
            // The sign applies to hours and minutes together: -03:30 gives -210, not -180 plus 30.
            offsetMinutes = (offsetHours * 60 + offsetMins) * (sign == u'-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    // Whatever is left over makes the text invalid, so a correct beginning is not enough.
    if (at != text.size())
        return std::nullopt;

    // Negative for dates before 1970: 1969-12-31 gives -1, and adding the time of day to it still
    // gives the right instant.
    const qint64 days = QDate(1970, 1, 1).daysTo(date);
    // The offset is subtracted because local time is UTC plus offset. For 1970-01-02T01:00+02:00
    // the sum is 86400000 + 3600000 - 7200000 = 82800000, which is 23:00 UTC on the day before.
    return days * kDayMs + hour * kHourMs + minute * kMinuteMs + second * kSecondMs + millis -
           offsetMinutes * kMinuteMs;
}

// ---------------------------------------------------------------------------------------
// Reading rows

namespace
{

// The shape a text field must have, on top of being a JSON string. Text accepts any string, the
// empty one included.
enum class Kind { Text, Date, Time, Timestamp, Color };

bool hasKind(const QString& text, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return true;
    case Kind::Date:
        return isDate(text);
    case Kind::Time:
        return isTimeOfDay(text);
    case Kind::Timestamp:
        return isTimestamp(text);
    case Kind::Color:
        return isColor(text);
    }
    return false;
}

// Reads the fields of one row and completes it. Each read either answers the value or marks
// the row failed (ok() false); a failed reader answers empty values from then on.
//
// Completion (synced tables): a missing field takes its default, which is also written into
// the row. Without completion (online records): a missing optional field stays missing.
class Reader
{
public:
    // Takes the row by value because the reads may write defaults and shortened times into it; the
    // caller's object is not changed.
    Reader(QJsonObject row, bool complete) : m_row(std::move(row)), m_complete(complete) {}

    bool ok() const { return m_ok; }
    // Reflects the reads done so far. finish() therefore takes it last, when the defaults are in
    // place.
    const QJsonObject& row() const { return m_row; }
    void fail() { m_ok = false; }

    // A non-null text of the kind; a missing one takes `fallback` (when given), else fails.
    QString text(const char* key, Kind kind = Kind::Text, const char* fallback = nullptr)
    {
        const QLatin1String k(key);
        auto it = m_row.constFind(k);
        // Only a missing key takes the default. A key that is present with null is not a string
        // and fails below. The default itself is returned without a kind check, so it must already
        // have the right form.
        if (it == m_row.constEnd()) {
            if (!fallback)
                return failed<QString>();
            const QString value = QString::fromLatin1(fallback);
            if (m_complete)
                m_row.insert(k, value);
            return value;
        }
        // The text is copied out before anything is inserted, since an insert may invalidate the
        // iterator.
        QString value = it->toString();
        if (!it->isString())
            return failed<QString>();
        // The time is shortened before the kind check, which would refuse 09:30:00. It is written
        // back even without completion, so that the row and the record's field hold the same text.
        if (kind == Kind::Time) {
            value = cutTimeOfDay(value);
            m_row.insert(k, value);
        }
        if (!hasKind(value, kind))
            return failed<QString>();
        return value;
    }

    // A text with a given default (missing only).
    QString textOr(const char* key, const char* fallback, Kind kind = Kind::Text)
    {
        return text(key, kind, fallback);
    }

    // A text with a dynamic default.
    QString textOr(const char* key, const QString& fallback, Kind kind)
    {
        const QLatin1String k(key);
        // Asks for the key and not for a usable value, so a null or a wrong type goes on to text()
        // and fails instead of being covered by the default.
        if (!m_row.contains(k)) {
            if (m_complete)
                m_row.insert(k, fallback);
            return fallback;
        }
        return text(key, kind);
    }

    // A text that may be null; a missing one reads as null.
    std::optional<QString> nullable(const char* key, Kind kind = Kind::Text)
    {
        const QLatin1String k(key);
        auto it = m_row.constFind(k);
        // Missing and null give the same answer, but a completing reader also adds the key with
        // null, so later users of the row find it there.
        if (it == m_row.constEnd()) {
            if (m_complete)
                m_row.insert(k, QJsonValue::Null);
            return std::nullopt;
        }
        if (it->isNull())
            return std::nullopt;
        return text(key, kind);
    }

    // A non-null text, one of `allowed`.
    template <std::size_t N>
    QString oneOf(const char* key, const std::array<const char*, N>& allowed, const char* fallback = nullptr)
    {
        // A default passes through the same test against `allowed`, so it has to be one of those
        // values. After an earlier failure the test is skipped, as the record is dropped anyway.
        const QString value = text(key, Kind::Text, fallback);
        if (m_ok && !isOneOf(value, allowed))
            return failed<QString>();
        return value;
    }

    template <std::size_t N>
    std::optional<QString> nullableOneOf(const char* key, const std::array<const char*, N>& allowed)
    {
        const std::optional<QString> value = nullable(key);
        // Null is accepted without being in `allowed`; only an actual text is compared.
        if (value && !isOneOf(*value, allowed))
            return failed<std::optional<QString>>();
        return value;
    }

    // A whole number that fits an int.
    int integer(const char* key, std::optional<int> fallback = std::nullopt)
    {
        const QLatin1String k(key);
        auto it = m_row.constFind(k);
        if (it == m_row.constEnd()) {
            if (!fallback)
                return failed<int>();
            if (m_complete)
                m_row.insert(k, *fallback);
            return *fallback;
        }
        // The range is tested on the double, because converting one that does not fit an int is
        // undefined. The limit is the same on both sides, so the smallest int, -2147483648, is
        // refused.
        if (!isInteger(*it) || std::abs(it->toDouble()) > std::numeric_limits<int>::max())
            return failed<int>();
        return int(it->toDouble());
    }

    std::optional<int> nullableInteger(const char* key)
    {
        const QLatin1String k(key);
        auto it = m_row.constFind(k);
        if (it == m_row.constEnd()) {
            if (m_complete)
                m_row.insert(k, QJsonValue::Null);
            return std::nullopt;
        }
        if (it->isNull())
            return std::nullopt;
        return integer(key);
    }

    // Required: a missing key reads as undefined, which isInteger() refuses. The limit is 2 to the
    // power of 53; beyond it a double can no longer hold each whole number, so an id could
    // silently become its neighbour.
    qint64 number64(const char* key)
    {
        const QJsonValue v = m_row.value(QLatin1String(key));
        if (!isInteger(v) || std::abs(v.toDouble()) > 9007199254740992.0)
            return failed<qint64>();
        return qint64(v.toDouble());
    }

    // Has no default: missing, null, 0 or the text "true" all fail the row.
    bool boolean(const char* key)
    {
        const QJsonValue v = m_row.value(QLatin1String(key));
        if (!v.isBool())
            return failed<bool>();
        return v.toBool();
    }

    // An object; a missing one becomes {} when `emptyWhenMissing`, else fails.
    QJsonObject object(const char* key, bool emptyWhenMissing)
    {
        const QLatin1String k(key);
        auto it = m_row.constFind(k);
        if (it == m_row.constEnd()) {
            if (!emptyWhenMissing)
                return failed<QJsonObject>();
            if (m_complete)
                m_row.insert(k, QJsonObject());
            return {};
        }
        if (!it->isObject())
            return failed<QJsonObject>();
        return it->toObject();
    }

    // A field that may be absent: nothing when absent or null, else a checked text.
    std::optional<QString> optionalText(const char* key, Kind kind = Kind::Text)
    {
        // Unlike nullable(), this does not write null into the row when the key is missing, even
        // in a completing reader.
        const QJsonValue v = m_row.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return text(key, kind);
    }

private:
    // Marks the failure and hands back an empty value, so a fill function can run to its end
    // without testing each read. Nothing sets the flag back to true.
    template <typename T> T failed()
    {
        m_ok = false;
        return T{};
    }

    QJsonObject m_row;
    bool m_complete;
    bool m_ok = true;
};

// A non-deleted row: `deleted_at` missing or null.
bool isDeleted(const QJsonObject& row)
{
    const QJsonValue v = row.value(QLatin1String(field::kDeletedAt));
    return !(v.isUndefined() || v.isNull());
}

// Call this after the last read and with an rvalue: T is deduced from the argument, and an lvalue
// would make it a reference, which std::optional cannot hold.
template <typename T> std::optional<T> finish(const Reader& r, T&& record)
{
    if (!r.ok())
        return std::nullopt;
    record.row = r.row();
    return std::optional<T>(std::move(record));
}

// The frame of the records read from replies: an object, read without defaults.
template <typename T, typename Fill> std::optional<T> replyRecord(const QJsonValue& value, Fill fill)
{
    if (!value.isObject())
        return std::nullopt;
    Reader r(value.toObject(), false);
    T record;
    fill(r, record);
    return finish(r, std::move(record));
}

// The frame every synced table shares: deleted rows are not in the snapshot; `id`,
// `deleted_at` and `field_clock` are read the same way everywhere; `fill` reads the rest.
template <typename T, typename Fill> std::optional<T> syncedRecord(const QJsonObject& row, Fill fill)
{
    // Comes before the other checks, so a deleted row is left out whether or not its fields are
    // well formed. The caller gets the same empty answer for a deleted row and a malformed one.
    if (isDeleted(row))
        return std::nullopt;
    Reader r(row, true);
    T record;
    record.id = r.text(field::kId);
    fill(r, record);
    // At this point the value can only be missing or null, so the result is empty; the read still
    // matters because it adds the null to a row that lacks the key.
    record.deletedAt = r.nullable(field::kDeletedAt, Kind::Timestamp);
    record.fieldClock = r.object(field::kFieldClock, true);
    return finish(r, std::move(record));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Synced records

ProfileSettings readProfileSettings(const QJsonObject& settings)
{
    const auto flag = [&settings](const char* key) -> std::optional<bool> {
        const QJsonValue v = settings.value(QLatin1String(key));
        if (!v.isBool())
            return std::nullopt;
        return v.toBool();
    };
    ProfileSettings out;
    out.autoHide = flag("autoHide");
    out.hideFromCapture = flag("hideFromCapture");
    out.hideInFullscreen = flag("hideInFullscreen");
    out.notifications = flag("notifications").value_or(true);
    out.digestEmail = flag("digestEmail").value_or(true);
    return out;
}

// Does not use syncedRecord(), because profiles have no `deleted_at` column and that frame would
// add one to the row. `settings` has to be present, while a missing field clock becomes an empty
// object.
std::optional<Profile> normaliseProfile(const QJsonObject& row)
{
    using namespace field;
    Reader r(row, true);
    Profile p;
    p.id = r.text(kId);
    p.displayName = r.text(kDisplayName);
    p.locale = r.oneOf(kLocale, values::kLocales);
    p.timezone = r.text(kTimezone);
    p.dockSide = r.oneOf(kDockSide, values::kDockSides);
    p.settings = r.object(kSettings, false);
    p.analyticsOptIn = r.boolean(kAnalyticsOptIn);
    p.onboardingDone = r.boolean(kOnboardingDone);
    p.fieldClock = r.object(kFieldClock, true);
    return finish(r, std::move(p));
}

// Owner and name have no default, so a row without them is refused. Colour and sort key are filled
// in when missing but fail when null.
std::optional<Client> normaliseClient(const QJsonObject& row)
{
    return syncedRecord<Client>(row, [](Reader& r, Client& c) {
        using namespace field;
        c.ownerId = r.text(kOwnerId);
        c.name = r.text(kName);
        c.color = r.textOr(kColor, defaults::kColor, Kind::Color);
        c.notes = r.nullable(kNotes);
        c.sortKey = r.textOr(kSortKey, defaults::kSortKey);
        c.archivedAt = r.nullable(kArchivedAt, Kind::Timestamp);
    });
}

std::optional<Project> normaliseProject(const QJsonObject& row)
{
    return syncedRecord<Project>(row, [](Reader& r, Project& p) {
        using namespace field;
        p.ownerId = r.text(kOwnerId);
        p.name = r.text(kName);
        p.color = r.textOr(kColor, defaults::kColor, Kind::Color);
        p.targetDate = r.nullable(kTargetDate, Kind::Date);
        // Null or missing means that no status is set by hand; a text outside the known statuses
        // fails the whole project.
        p.statusOverride = r.nullableOneOf(kStatusOverride, values::kProjectStatuses);
        p.templateKey = r.nullable(kTemplateKey);
        p.clientId = r.nullable(kClientId);
        p.archivedAt = r.nullable(kArchivedAt, Kind::Timestamp);
    });
}

std::optional<Milestone> normaliseMilestone(const QJsonObject& row)
{
    return syncedRecord<Milestone>(row, [](Reader& r, Milestone& m) {
        using namespace field;
        m.projectId = r.text(kProjectId);
        m.title = r.text(kTitle);
        m.dueDate = r.nullable(kDueDate, Kind::Date);
        m.doneAt = r.nullable(kDoneAt, Kind::Timestamp);
        m.sortKey = r.textOr(kSortKey, defaults::kSortKey);
    });
}

std::optional<TaskList> normaliseList(const QJsonObject& row)
{
    return syncedRecord<TaskList>(row, [](Reader& r, TaskList& l) {
        using namespace field;
        // Read with optionalText() and not nullable(), so a missing owner leaves the key out of
        // the completed row instead of adding null.
        l.ownerId = r.optionalText(kOwnerId);
        l.name = r.text(kName);
        l.sortKey = r.textOr(kSortKey, defaults::kSortKey);
        l.clientId = r.nullable(kClientId);
    });
}

// `now` stands in for a missing creation time and is written into the row as given, without a
// format check; pass a valid timestamp such as one from isoTimestamp().
std::optional<Task> normaliseTask(const QJsonObject& row, const QString& now)
{
    return syncedRecord<Task>(row, [&row, &now](Reader& r, Task& t) {
        using namespace field;
        t.createdBy = r.nullable(kCreatedBy);
        t.assigneeId = r.nullable(kAssigneeId);
        t.projectId = r.nullable(kProjectId);
        t.listId = r.nullable(kListId);
        t.parentTaskId = r.nullable(kParentTaskId);
        t.title = r.text(kTitle);
        t.notes = r.nullable(kNotes);
        // Status, priority and source have defaults, so a row with little more than an id and a
        // title still becomes a task. The two text defaults must be in their lists of allowed
        // values.
        t.status = r.oneOf(kStatus, values::kTaskStatuses, defaults::kTaskStatus);
        t.priority = r.integer(kPriority, defaults::kTaskPriority);
        t.dueDate = r.nullable(kDueDate, Kind::Date);
        // A time with seconds is shortened, so both the field and the row hold only hours and
        // minutes.
        t.dueTime = r.nullable(kDueTime, Kind::Time);
        t.durationMin = r.nullableInteger(kDurationMin);
        t.recurrenceRule = r.nullable(kRecurrenceRule);
        t.source = r.oneOf(kSource, values::kTaskSources, defaults::kTaskSource);
        t.sortKey = r.textOr(kSortKey, defaults::kSortKey);
        t.completedAt = r.nullable(kCompletedAt, Kind::Timestamp);
        t.createdAt = r.textOr(kCreatedAt, now, Kind::Timestamp);
        // Not a listed field: kept as it comes; only a text counts as an origin.
        const QJsonValue origin = row.value(QLatin1String(kRecurrenceOriginId));
        if (origin.isString())
            t.recurrenceOriginId = origin.toString();
    });
}

std::optional<TimeEntry> normaliseTimeEntry(const QJsonObject& row)
{
    return syncedRecord<TimeEntry>(row, [](Reader& r, TimeEntry& e) {
        using namespace field;
        e.userId = r.text(kUserId);
        e.taskId = r.text(kTaskId);
        e.startedAt = r.text(kStartedAt, Kind::Timestamp);
        // Empty while no end is recorded. The two times are checked separately, not against each
        // other.
        e.endedAt = r.nullable(kEndedAt, Kind::Timestamp);
    });
}

// For callers that need the completed JSON but not the typed record. `now` matters only for tasks.
// Deleted and malformed rows both give nothing, as in the functions it calls.
std::optional<QJsonObject> normaliseRow(Table table, const QJsonObject& row, const QString& now)
{
    const auto rowOf = [](const auto& record) -> std::optional<QJsonObject> {
        if (!record)
            return std::nullopt;
        return record->row;
    };
    switch (table) {
    case Table::Profiles:
        return rowOf(normaliseProfile(row));
    case Table::Clients:
        return rowOf(normaliseClient(row));
    case Table::Projects:
        return rowOf(normaliseProject(row));
    case Table::Milestones:
        return rowOf(normaliseMilestone(row));
    case Table::Lists:
        return rowOf(normaliseList(row));
    case Table::Tasks:
        return rowOf(normaliseTask(row, now));
    case Table::TimeEntries:
        return rowOf(normaliseTimeEntry(row));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Online and on-demand records

std::optional<Member> readMember(const QJsonValue& value)
{
    return replyRecord<Member>(value, [](Reader& r, Member& m) {
        m.userId = r.text("user_id");
        m.role = r.oneOf("role", values::kMemberRoles);
    });
}

std::optional<ProjectTimeRow> readProjectTimeRow(const QJsonValue& value)
{
    return replyRecord<ProjectTimeRow>(value, [](Reader& r, ProjectTimeRow& t) {
        t.taskId = r.text("task_id");
        t.userId = r.text("user_id");
        // Read by hand because Reader::integer() would refuse fractions: 12.5 and 0 are accepted,
        // while negative or missing values fail the record.
        const QJsonValue seconds = r.row().value(QLatin1String("seconds"));
        if (!seconds.isDouble() || !std::isfinite(seconds.toDouble()) || seconds.toDouble() < 0)
            r.fail();
        else
            t.seconds = seconds.toDouble();
    });
}

std::optional<ProjectInvite> readProjectInvite(const QJsonValue& value)
{
    return replyRecord<ProjectInvite>(value, [](Reader& r, ProjectInvite& i) {
        i.id = r.text("id");
        // Project and client are optional independently of each other, and null reads the same as
        // missing.
        i.projectId = r.optionalText("project_id");
        i.clientId = r.optionalText("client_id");
        i.email = r.text("email");
        i.role = r.oneOf("role", values::kInviteRoles);
        i.expiresAt = r.text("expires_at", Kind::Timestamp);
        i.createdAt = r.text("created_at", Kind::Timestamp);
        i.acceptedAt = r.optionalText("accepted_at", Kind::Timestamp);
    });
}

std::optional<ShareLink> readShareLink(const QJsonValue& value)
{
    return replyRecord<ShareLink>(value, [](Reader& r, ShareLink& s) {
        s.id = r.text("id");
        s.entityType = r.optionalText("entity_type");
        s.entityId = r.text("entity_id");
        // The token is required, so a reply that leaves it out is refused and does not give a link
        // without one.
        s.token = r.text("token");
        s.expiresAt = r.text("expires_at", Kind::Timestamp);
        s.revokedAt = r.optionalText("revoked_at", Kind::Timestamp);
        s.createdAt = r.text("created_at", Kind::Timestamp);
        s.createdBy = r.optionalText("created_by");
    });
}

std::optional<Notification> readNotification(const QJsonValue& value)
{
    return replyRecord<Notification>(value, [&value](Reader& r, Notification& n) {
        n.id = r.text("id");
        n.kind = r.oneOf("kind", values::kNotificationKinds);
        n.readAt = r.optionalText("read_at", Kind::Timestamp);
        n.createdAt = r.text("created_at", Kind::Timestamp);
        const QJsonValue payload = r.row().value(QLatin1String("payload"));
        if (payload.isObject()) {
            // The nested object needs its own reader, since a Reader looks up keys only at the top
            // level of its row. Its failure flag is separate and has to be passed on to the outer
            // one by hand, or a payload field of the wrong type would go unnoticed.
            Reader p(payload.toObject(), false);
            n.payload.taskId = p.optionalText("task_id");
            n.payload.projectId = p.optionalText("project_id");
            n.payload.clientId = p.optionalText("client_id");
            n.payload.inviteId = p.optionalText("invite_id");
            n.payload.name = p.optionalText("name");
            n.payload.role = p.optionalText("role");
            n.payload.by = p.optionalText("by");
            n.payload.byName = p.optionalText("by_name");
            if (!p.ok())
                r.fail();
        } else if (!payload.isUndefined() && !payload.isNull()) {
            r.fail();
        }
    });
}

// One malformed entry discards the whole list, so the caller does not work with part of it. An
// empty array gives an empty list, which is distinct from nothing.
std::optional<QList<GoogleTasklist>> readGoogleTasklists(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<GoogleTasklist> lists;
    for (const QJsonValue& entry : value.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject o = entry.toObject();
        const QJsonValue id = o.value(QLatin1String("id"));
        const QJsonValue title = o.value(QLatin1String("title"));
        const QJsonValue isDefault = o.value(QLatin1String("isDefault"));
        // `isDefault` may be missing and then counts as false, but null is refused.
        if (!id.isString() || !title.isString() || !(isDefault.isBool() || isDefault.isUndefined()))
            return std::nullopt;
        lists.append(GoogleTasklist{id.toString(), title.toString(), isDefault.toBool(false)});
    }
    return lists;
}

// Keyed by the member names of the object. One entry of the wrong type discards the whole map.
std::optional<QMap<QString, GoogleTasklistState>> readGoogleTasklistState(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QMap<QString, GoogleTasklistState> states;
    const QJsonObject o = value.toObject();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject entry = it->toObject();
        const QJsonValue local = entry.value(QLatin1String("localListId"));
        if (!(local.isString() || local.isNull() || local.isUndefined()))
            return std::nullopt;
        GoogleTasklistState state;
        if (local.isString())
            state.localListId = local.toString();
        // Only this one status is taken over. Other texts, other types and a missing status leave
        // the default of the record and do not fail the entry.
        if (entry.value(QLatin1String("status")).toString() == QLatin1String("list_missing"))
            state.status = QStringLiteral("list_missing");
        states.insert(it.key(), state);
    }
    return states;
}

std::optional<GoogleIntegration> readGoogleIntegration(const QJsonValue& value)
{
    return replyRecord<GoogleIntegration>(value, [&value](Reader& r, GoogleIntegration& g) {
        g.id = r.text("id");
        // When the reply names no provider, the record keeps the value it was built with.
        if (const auto provider = r.optionalText("provider"))
            g.provider = *provider;
        g.status = r.oneOf("status", values::kIntegrationStatuses);
        g.accountEmail = r.optionalText("account_email");
        g.lastSyncAt = r.optionalText("last_sync_at", Kind::Timestamp);
        g.lastError = r.optionalText("last_error");
        g.tasksConfig = r.row().value(QLatin1String("tasks_config"));
        // Turned into null because undefined is not a JSON value: inserting it into a QJsonObject
        // removes the key instead of storing it.
        if (g.tasksConfig.isUndefined())
            g.tasksConfig = QJsonValue::Null;
        // These two do not touch the reader, so a missing or malformed list or state leaves just
        // that field empty and the integration itself is still read.
        g.tasklists = readGoogleTasklists(r.row().value(QLatin1String("google_tasklists")));
        g.tasklistStates = readGoogleTasklistState(r.row().value(QLatin1String("google_tasklist_state")));
    });
}

std::optional<CalendarEvent> readCalendarEvent(const QJsonValue& value)
{
    return replyRecord<CalendarEvent>(value, [](Reader& r, CalendarEvent& e) {
        e.id = r.text("id");
        e.calendarId = r.text("calendar_id");
        e.calendarName = r.optionalText("calendar_name");
        e.externalId = r.text("external_id");
        e.title = r.optionalText("title");
        e.startsAt = r.text("starts_at", Kind::Timestamp);
        e.endsAt = r.text("ends_at", Kind::Timestamp);
        // Both flags are required, but the plain dates stay optional whatever `all_day` says. The
        // start and end timestamps are needed for all-day events too.
        e.allDay = r.boolean("all_day");
        e.startDate = r.optionalText("start_date", Kind::Date);
        e.endDate = r.optionalText("end_date", Kind::Date);
        e.busy = r.boolean("busy");
        e.location = r.optionalText("location");
        e.meetingUrl = r.optionalText("meeting_url");
        e.htmlLink = r.optionalText("html_link");
    });
}

// Needs nothing but the id; a display name that is null or missing leaves the field empty.
std::optional<PublicProfile> readPublicProfile(const QJsonValue& value)
{
    return replyRecord<PublicProfile>(value, [](Reader& r, PublicProfile& p) {
        p.id = r.text("id");
        p.displayName = r.optionalText("display_name");
    });
}

std::optional<ActionLogEntry> readActionLogEntry(const QJsonValue& value)
{
    return replyRecord<ActionLogEntry>(value, [](Reader& r, ActionLogEntry& a) {
        // The id is a JSON number here, not a text as in the other records, so it goes through the
        // exact-range check of number64().
        a.id = r.number64("id");
        a.userId = r.text("user_id");
        a.actor = r.oneOf("actor", values::kActors);
        a.action = r.text("action");
        // A missing payload reads as an empty object, but the key is not added to `row`, because
        // replies are read without completion.
        a.payload = r.object("payload", true);
        a.createdAt = r.text("created_at", Kind::Timestamp);
        a.undoneAt = r.optionalText("undone_at", Kind::Timestamp);
    });
}

// Both times are required, so a reply of null or an empty object gives nothing.
std::optional<AccountDeletion> readAccountDeletion(const QJsonValue& value)
{
    return replyRecord<AccountDeletion>(value, [](Reader& r, AccountDeletion& d) {
        d.dueAt = r.text("due_at", Kind::Timestamp);
        d.requestedAt = r.text("requested_at", Kind::Timestamp);
    });
}

} // namespace kelu::sync
