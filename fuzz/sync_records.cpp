// The records the data layer reads back: rows and outbox entries from the local database,
// reply bodies of the backend, and the texts inside rows (src/sync/domain, src/sync/wire).
// The first byte chooses the reader, the rest is its input:
//   p c j m l t e   a stored row of profiles, clients, projects, milestones, lists, tasks,
//                   time_entries (snapshot normalisation)
//   o               a stored outbox entry (a mutation)
//   M I S N G C P A D T
//                   a reply listing members, invitations, share links, notifications,
//                   Google integrations, calendar events, public profiles, action log
//                   entries, account deletions, a project's time totals
//   R               the reply of apply_mutations
//   x               a text of a row: a timestamp, a clock stamp, a repeat rule, a due date
//                   and a sort key (or two, "before,after")
// Any other byte picks one of these by its value. Rules checked: a normalised row normalises
// to itself and a record read again from the row it keeps reads the same row; a mutation, a
// clock stamp, a repeat rule and a timestamp survive being written and read again; a sort key
// made between two keys lies strictly between them.

#include "FuzzCheck.h"

#include "sync/domain/Due.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/Mutation.h"
#include "sync/domain/Records.h"
#include "sync/domain/Recurrence.h"
#include "sync/domain/SortKey.h"
#include "sync/wire/ApplyMutations.h"
#include "sync/wire/Backend.h"

#include <QJsonDocument>

using namespace kelu::sync;

namespace
{

const QString kNow = QStringLiteral("2025-03-30T12:00:00.000Z");

QString compact(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// As the local database reads a stored text back.
std::optional<QJsonValue> stored(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

void checkStamp(const QString& text)
{
    const std::optional<HlcStamp> stamp = HlcStamp::parse(text);
    KELU_FUZZ_CHECK(stamp.has_value() == isValidStamp(text), text);
    if (!stamp)
        return;
    const std::optional<HlcStamp> again = HlcStamp::parse(stamp->toString());
    KELU_FUZZ_CHECK(again && again->ms == stamp->ms && again->counter == stamp->counter &&
                        again->device == stamp->device,
                    text + QStringLiteral(" ") + stamp->toString());
}

void storedRow(Table table, const QByteArray& text)
{
    const std::optional<QJsonValue> value = stored(text);
    if (!value || !value->isObject())
        return;
    const std::optional<QJsonObject> row = normaliseRow(table, value->toObject(), kNow);
    if (!row)
        return;
    const std::optional<QJsonObject> again = normaliseRow(table, *row, kNow);
    KELU_FUZZ_CHECK(again && *again == *row, compact(*row));
    // The session's clock learns every stamp of a restored row.
    for (const QJsonValue& stamp : row->value(QLatin1String(field::kFieldClock)).toObject())
        checkStamp(stamp.toString());
}

void outboxEntry(const QByteArray& text)
{
    const std::optional<QJsonValue> value = stored(text);
    if (!value)
        return;
    const std::optional<Mutation> mutation = Mutation::fromJson(*value);
    if (!mutation)
        return;
    const std::optional<Mutation> fromText = Mutation::fromJson(mutation->toJson());
    KELU_FUZZ_CHECK(fromText && *fromText == *mutation, QString::fromUtf8(mutation->toJson()));
    const std::optional<Mutation> fromObject = Mutation::fromJson(QJsonValue(mutation->toJsonObject()));
    KELU_FUZZ_CHECK(fromObject && *fromObject == *mutation, QString::fromUtf8(mutation->toJson()));
}

template <typename T> void reply(std::optional<T> (*reader)(const QJsonValue&), const QByteArray& body)
{
    const std::optional<QJsonValue> value = parseReplyJson(body);
    if (!value)
        return;
    const std::optional<QList<T>> records = schema::listOfValid(schema::from(reader))(*value);
    if (!records)
        return;
    for (const T& record : *records) {
        const std::optional<T> again = reader(QJsonValue(record.row));
        KELU_FUZZ_CHECK(again && again->row == record.row, compact(record.row));
    }
}

void mutationResults(const QByteArray& body)
{
    if (const std::optional<QJsonValue> value = parseReplyJson(body))
        mutationResultsSchema()(*value);
}

// "key" or "before,after": a key made between them lies strictly between them.
void sortKeys(const QString& text)
{
    const qsizetype comma = text.indexOf(u',');
    const QString before = comma < 0 ? text : text.first(comma);
    const std::optional<QString> after = comma < 0 ? std::nullopt : std::make_optional(text.sliced(comma + 1));
    KELU_FUZZ_CHECK(isValidSortKey(before) == sortKeyError(before).isEmpty(), before);
    if (!isValidSortKey(before) || (after && !isValidSortKey(*after)))
        return;
    const SortKeyResult between = keyBetween(before, after);
    if (between.ok())
        KELU_FUZZ_CHECK(isValidSortKey(between.key) && before < between.key && (!after || between.key < *after),
                        text + QStringLiteral(" ") + between.key);
    const SortKeyResult below = keyBetween(std::nullopt, before);
    if (below.ok())
        KELU_FUZZ_CHECK(isValidSortKey(below.key) && below.key < before, text + QStringLiteral(" ") + below.key);
}

void rowTexts(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);

    if (const std::optional<qint64> ms = parseInstantMs(text)) {
        // Written back in UTC, it reads as the same instant (within four-digit years).
        const QString written = isoTimestamp(*ms);
        if (written.size() == 24)
            KELU_FUZZ_CHECK(parseInstantMs(written) == ms, text + QStringLiteral(" ") + written);
    }
    isTimestamp(text);
    isTimestampWithOffset(text);

    checkStamp(text);

    if (const std::optional<RecurrenceRule> rule = parseRecurrenceRule(text)) {
        const QString canonical = canonicalRuleText(*rule);
        KELU_FUZZ_CHECK(parseRecurrenceRule(canonical) == rule, text + QStringLiteral(" ") + canonical);
        nextOccurrenceDate(text, u"2025-01-31");
    }

    const QDate due = parseDueDate(text);
    if (due.isValid())
        KELU_FUZZ_CHECK(parseDueDate(dueDateText(due)) == due, text);
    isDate(text);
    normalizeDueTime(text);

    sortKeys(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char kReaders[] = "pcjmlteoMISNGCPADTRx";
    constexpr int kCount = sizeof(kReaders) - 1;
    const char* chosen = std::char_traits<char>::find(kReaders, kCount, char(data[0]));
    const char reader = chosen ? *chosen : kReaders[data[0] % kCount];
    const QByteArray input = kelu::fuzz::bytes(data + 1, size - 1);

    switch (reader) {
    case 'p': storedRow(Table::Profiles, input); break;
    case 'c': storedRow(Table::Clients, input); break;
    case 'j': storedRow(Table::Projects, input); break;
    case 'm': storedRow(Table::Milestones, input); break;
    case 'l': storedRow(Table::Lists, input); break;
    case 't': storedRow(Table::Tasks, input); break;
    case 'e': storedRow(Table::TimeEntries, input); break;
    case 'o': outboxEntry(input); break;
    case 'M': reply(readMember, input); break;
    case 'I': reply(readProjectInvite, input); break;
    case 'S': reply(readShareLink, input); break;
    case 'N': reply(readNotification, input); break;
    case 'G': reply(readGoogleIntegration, input); break;
    case 'C': reply(readCalendarEvent, input); break;
    case 'P': reply(readPublicProfile, input); break;
    case 'A': reply(readActionLogEntry, input); break;
    case 'D': reply(readAccountDeletion, input); break;
    case 'T': reply(readProjectTimeRow, input); break;
    case 'R': mutationResults(input); break;
    case 'x': rowTexts(input); break;
    }
    return 0;
}
