// The data layer with a store of 10 000 tasks (plus 50 projects, 20 lists, 500 time entries):
//
//   BM_DispatchTaskUpdate   one task.update through the data service: check, plan, apply,
//                           outbox append and its copy for the local database, snapshot rebuild
//   BM_DispatchWithSave     the same over the real local database (an encrypted file holding
//                           the same rows), waiting until the changed row and the outbox are
//                           written; wall-clock time, a fixed number of dispatches, because
//                           the outbox (never sent here) grows by one mutation per dispatch
//   BM_BuildSnapshot        the snapshot alone
//   BM_MergePulledPage      1 000 received rows stored whole (the clock learning their stamps),
//                           then 100 outbox mutations applied again on top

#include "store/credentials/MemoryCredentialStore.h"
#include "store/localdb/LocalDbService.h"
#include "support/SampleStore.h"
#include "sync/engine/DataService.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/RowStore.h"
#include "sync/engine/Snapshot.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kelu::sync;
using namespace kelu::bench;

namespace
{

constexpr int kTasks = 10'000;

// The n-th measured change: a new title for one of the tasks, a millisecond after the last.
void dispatchTitleChange(DataService& service, kelu::core::ManualClock& clock, int n)
{
    clock.advance(1);
    const QJsonObject payload{{"id", uuid(1, n % kTasks)},
                              {"patch", QJsonObject{{"title", QStringLiteral("Neu %1").arg(n)}}}};
    benchmark::DoNotOptimize(service.dispatch(u"task.update", payload));
}

void BM_DispatchTaskUpdate(benchmark::State& state)
{
    kelu::core::ManualClock clock(kNow);
    DataService service({&clock, nullptr, nullptr, nullptr, std::make_shared<SinkPersistence>()});
    const auto session = service.openSession(kUser);
    fill(session->store(), kTasks);
    service.rebuildSnapshot();
    int n = 0;
    for (auto _ : state) {
        dispatchTitleChange(service, clock, n);
        ++n;
    }
    state.counters["outbox_at_end"] = double(session->pendingCount());
    if (service.getState()->tasks.size() != kTasks)
        state.SkipWithError("snapshot lost tasks");
}
BENCHMARK(BM_DispatchTaskUpdate)->Unit(benchmark::kMillisecond);

// The local database gets the rows the session's store holds, as a restore would have left it.
bool seed(benchmark::State& state, kelu::services::LocalPersistence& db, const RowStore& store)
{
    const kelu::services::WriteError reset = QCoro::waitFor(db.reset(kUser));
    if (reset) {
        state.SkipWithError(reset->toUtf8().constData());
        return false;
    }
    for (const QString& table : {QStringLiteral("profiles"), QStringLiteral("projects"), QStringLiteral("lists"),
                                QStringLiteral("tasks"), QStringLiteral("time_entries")}) {
        QJsonArray rows;
        for (const QJsonObject& row : store.allIncludingDeleted(table))
            rows.append(row);
        const kelu::services::WriteError error = QCoro::waitFor(db.saveRows(table, rows));
        if (error) {
            state.SkipWithError(error->toUtf8().constData());
            return false;
        }
    }
    return true;
}

void BM_DispatchWithSave(benchmark::State& state)
{
    QTemporaryDir dir;
    kelu::store::MemoryCredentialStore credentials;
    const auto db = std::make_shared<kelu::store::LocalDbService>(
        kelu::store::LocalDbService::databasePathIn(dir.path()), credentials);
    kelu::core::ManualClock clock(kNow);
    DataService service({&clock, nullptr, nullptr, nullptr, db});
    const auto session = service.openSession(kUser);
    fill(session->store(), kTasks);
    if (!seed(state, *db, session->store()))
        return;
    service.rebuildSnapshot();
    int n = 0;
    for (auto _ : state) {
        dispatchTitleChange(service, clock, n);
        QCoro::waitFor(session->settled()); // outbox, then the task row
        ++n;
    }
    state.counters["outbox_at_end"] = double(session->pendingCount());
    const std::optional<kelu::services::LocalCache> stored = QCoro::waitFor(db->load());
    if (!stored || stored->outbox.size() != n || stored->rows.value(QStringLiteral("tasks")).size() != kTasks)
        state.SkipWithError("the local database does not hold what was dispatched");
}
BENCHMARK(BM_DispatchWithSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void BM_BuildSnapshot(benchmark::State& state)
{
    kelu::core::ManualClock clock(kNow);
    RowStore store(clock);
    fill(store, kTasks);
    const SnapshotInputs inputs{kUser, true, 0, {}, std::nullopt, {}, kNow};
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSnapshot(store, inputs));
}
BENCHMARK(BM_BuildSnapshot)->Unit(benchmark::kMillisecond);

void BM_MergePulledPage(benchmark::State& state)
{
    kelu::core::ManualClock clock(kNow);
    RowStore store(clock);
    fill(store, kTasks);
    Hlc hlc(clock, QStringLiteral("dev"));

    // A page of 1 000 rows changed elsewhere, newer than what is stored.
    QList<QJsonObject> page;
    for (int i = 0; i < 1000; ++i)
        page.append(taskRow(i * 7, kNow + 1000));
    // 100 local edits still in the outbox, two of them on rows of the page.
    QList<Mutation> outbox;
    for (int i = 0; i < 100; ++i) {
        Mutation m;
        m.clientId = uuid(9, i);
        m.action = QStringLiteral("task.update");
        m.ops.append(Operation{QStringLiteral("tasks"), uuid(1, i * 3), OpKind::Update,
                               QJsonObject{{"title", QStringLiteral("lokal %1").arg(i)}, {"priority", 3}},
                               HlcStamp{kNow + 500 + i, 0, QStringLiteral("dev")}.toString()});
        outbox.append(m);
    }
    const QString tasks = QStringLiteral("tasks");
    for (auto _ : state) {
        for (const QJsonObject& row : page) {
            const QJsonObject clockMap = row.value(QLatin1String("field_clock")).toObject();
            for (auto it = clockMap.begin(); it != clockMap.end(); ++it)
                hlc.receive(it.value().toString());
            store.put(tasks, row);
        }
        for (const Mutation& m : outbox)
            store.apply(m);
    }
}
BENCHMARK(BM_MergePulledPage)->Unit(benchmark::kMillisecond);

} // namespace
