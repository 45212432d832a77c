#pragma once

// A signed-in user's store as benchmarks need it: a profile, 50 projects (or as many as asked
// for, every third with a target date), 20 lists, the given number of tasks (spread over
// projects, lists and states) and 500 time entries, every
// field stamped as the backend sends it; a persistence that accepts every write at once; and
// the data service signed in over such a store, for the view benchmarks.

#include "core/Scheduler.h"
#include "services/LocalPersistence.h"
#include "sync/domain/RowStore.h"
#include "sync/engine/DataService.h"

#include <QJsonObject>
#include <QString>

namespace kelu::bench
{

inline constexpr qint64 kNow = 1'760'000'000'000;
inline const QString kUser = QStringLiteral("0190a000-0000-7000-8000-0000000000aa");

// The id of the i-th row of a kind (1 tasks, 2 projects, 3 lists, 4 time entries, 9 free).
QString uuid(int prefix, int i);
inline constexpr int kSampleProjects = 50;
// The i-th task as the backend sends it, stamped at `ms`, in project i modulo `projects`.
QJsonObject taskRow(int i, qint64 ms = kNow - 86'400'000, int projects = kSampleProjects);
void fill(sync::RowStore& store, int tasks, int projects = kSampleProjects);

class SinkPersistence final : public services::LocalPersistence
{
public:
    QCoro::Task<std::optional<services::LocalCache>> load() override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> saveRows(QString, QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> deleteRows(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64>) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> reset(std::optional<QString>) override { co_return std::nullopt; }
};

// The data service of the signed-in user over the sample store with `tasks` tasks, on a clock
// that stands at kNow.
struct SampleService {
    explicit SampleService(int tasks, int projects = kSampleProjects)
    {
        session = service.openSession(kUser);
        fill(session->store(), tasks, projects);
        service.rebuildSnapshot();
    }

    core::ManualClock clock{kNow};
    core::ManualScheduler scheduler{clock};
    sync::DataService service{{&clock, nullptr, nullptr, nullptr, std::make_shared<SinkPersistence>()}};
    std::shared_ptr<sync::SyncSession> session;
};

} // namespace kelu::bench
