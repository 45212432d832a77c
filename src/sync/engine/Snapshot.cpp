#include "sync/engine/Snapshot.h"

#include "sync/domain/SortKey.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace kelu::sync
{

namespace
{

bool always(const QJsonObject&)
{
    return true;
}

// A task without `created_at` shows the time of each build, so its record is not kept.
bool hasCreationTime(const QJsonObject& row)
{
    return row.contains(QLatin1String(field::kCreatedAt));
}

// The typed records of the table's non-deleted rows in store order; rows that fail their
// types are left out. Rows unchanged since the last build reuse their record: a change
// rewrites a few rows of thousands.
template <typename Record, typename Normalise, typename Keep = bool (*)(const QJsonObject&)>
QList<Record> records(const RowStore& store, Table table, SnapshotBuilder::Cache<Record>& cache,
                      Normalise normalise, Keep keep = always)
{
    const quint64 build = ++cache.build;
    qsizetype kept = 0;
    QList<Record> out;
    out.reserve(store.size(tableName(table)));
    store.forEachRow(tableName(table), [&](const QJsonObject& row, quint64 revision) {
        auto it = cache.entries.find(revision);
        if (it == cache.entries.end()) {
            // Normalisation leaves deleted rows out as well.
            std::optional<Record> record = normalise(row);
            if (!keep(row)) {
                if (record)
                    out.append(std::move(*record));
                return;
            }
            it = cache.entries.insert(revision, {std::move(record), 0});
        }
        it->seen = build;
        ++kept;
        if (it->record)
            out.append(*it->record);
    });
    // Forget the records of rows that changed or left the store.
    if (cache.entries.size() > kept)
        cache.entries.removeIf([build](const auto& entry) { return entry.value().seen != build; });
    return out;
}

SnapshotPtr withStatus(SnapshotStatus status)
{
    auto s = std::make_shared<Snapshot>();
    s->status = status;
    return s;
}

} // namespace

int compareLists(const TaskList& a, const TaskList& b)
{
    return compareSortKeys(a.sortKey, a.id, b.sortKey, b.id);
}

SnapshotPtr signedOutSnapshot()
{
    static const SnapshotPtr snapshot = withStatus(SnapshotStatus::SignedOut);
    return snapshot;
}

SnapshotPtr loadingSnapshot()
{
    static const SnapshotPtr snapshot = withStatus(SnapshotStatus::Loading);
    return snapshot;
}

SnapshotPtr buildSnapshot(const RowStore& store, const SnapshotInputs& inputs)
{
    return SnapshotBuilder().build(store, inputs);
}

SnapshotPtr SnapshotBuilder::build(const RowStore& store, const SnapshotInputs& inputs)
{
    const auto profileRow = store.get(tableName(Table::Profiles), inputs.userId);
    if (!profileRow)
        return nullptr;
    std::optional<Profile> profile = normaliseProfile(*profileRow);
    if (!profile)
        return nullptr;

    auto s = std::make_shared<Snapshot>();
    s->status = SnapshotStatus::Ready;

    const QString now = isoTimestamp(inputs.nowMs);
    s->tasks = records(
        store, Table::Tasks, m_tasks, [&now](const QJsonObject& row) { return normaliseTask(row, now); },
        hasCreationTime);
    s->projects = records(store, Table::Projects, m_projects, normaliseProject);
    s->milestones = records(store, Table::Milestones, m_milestones, normaliseMilestone);
    s->lists = records(store, Table::Lists, m_lists, normaliseList);
    s->clients = records(store, Table::Clients, m_clients, normaliseClient);
    s->timeEntries = records(store, Table::TimeEntries, m_timeEntries, normaliseTimeEntry);
    s->timeEntries.removeIf([&inputs](const TimeEntry& e) { return e.userId != inputs.userId; });

    // Names sort the way the user's language expects (umlauts beside their base letter).
    QCollator collator{QLocale(profile->locale)};
    std::stable_sort(s->projects.begin(), s->projects.end(), [&collator](const Project& a, const Project& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    std::stable_sort(s->lists.begin(), s->lists.end(),
                     [](const TaskList& a, const TaskList& b) { return compareLists(a, b) < 0; });

    s->profile = std::move(profile);
    s->online = inputs.online;
    s->pending = inputs.pending;
    for (const Notification& n : inputs.notifications) {
        if (!n.readAt)
            s->notifications.append(n);
    }
    s->google = inputs.google;
    s->events = inputs.events;
    return s;
}

} // namespace kelu::sync
