#pragma once

#include "sync/domain/Records.h"
#include "sync/domain/RowStore.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kelu::sync
{

enum class SnapshotStatus { SignedOut, Loading, Ready };

// The state every view reads; replaced as a whole on each change and never changed after
// it was built, so views may keep and share it. The records exist only when `Ready`.
struct Snapshot {
    SnapshotStatus status = SnapshotStatus::SignedOut;
    std::optional<Profile> profile;
    QList<Task> tasks;            // store order
    QList<Project> projects;      // by name, locale-aware
    QList<Milestone> milestones;  // store order
    QList<TaskList> lists;        // in list order (compareLists)
    QList<Client> clients;        // store order
    QList<TimeEntry> timeEntries; // the signed-in user's only
    bool online = true;
    qsizetype pending = 0;
    QList<Notification> notifications; // unread only
    std::optional<GoogleIntegration> google;
    QList<CalendarEvent> events;
};

using SnapshotPtr = std::shared_ptr<const Snapshot>;

// What the data service knows besides the rows.
struct SnapshotInputs {
    QString userId;
    bool online = true;
    qsizetype pending = 0;
    QList<Notification> notifications;
    std::optional<GoogleIntegration> google;
    QList<CalendarEvent> events;
    qint64 nowMs = 0; // the creation time shown for tasks the backend has not dated yet
};

// The order of custom lists: sort key, then id. Two devices can write the same key; the id
// settles such a tie alike on every device, whatever language each one shows. Answers <0,
// 0 or >0.
int compareLists(const TaskList& a, const TaskList& b);

SnapshotPtr signedOutSnapshot();
SnapshotPtr loadingSnapshot();

// Builds ready snapshots of the store's non-deleted rows that pass their types. It keeps
// the typed record of every row under the row's revision, so a rebuild after a change
// normalises only the rows that changed.
class SnapshotBuilder
{
public:
    // Nothing when the store holds no valid profile of the user (the previous snapshot
    // then stays).
    SnapshotPtr build(const RowStore& store, const SnapshotInputs& inputs);

    // The records of one table by row revision (nothing for a row that failed its types),
    // with the build that last saw each.
    template <typename Record> struct Cache {
        struct Entry {
            std::optional<Record> record;
            quint64 seen = 0;
        };
        QHash<quint64, Entry> entries;
        quint64 build = 0;
    };

private:
    Cache<Task> m_tasks;
    Cache<Project> m_projects;
    Cache<Milestone> m_milestones;
    Cache<TaskList> m_lists;
    Cache<Client> m_clients;
    Cache<TimeEntry> m_timeEntries;
};

// A snapshot built from scratch.
SnapshotPtr buildSnapshot(const RowStore& store, const SnapshotInputs& inputs);

} // namespace kelu::sync
