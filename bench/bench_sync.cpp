// The data layer with a store of 10 000 tasks (plus 50 projects, 20 lists, 500 time entries):
//
//   BM_DispatchTaskUpdate   one task.update through the data service: check, plan, apply,
//                           outbox append and its copy for the local database, snapshot rebuild
//   BM_BuildSnapshot        the snapshot alone
//   BM_MergePulledPage      1 000 received rows stored whole (the clock learning their stamps),
//                           then 100 outbox mutations applied again on top

#include "sync/DataService.h"
#include "sync/Hlc.h"
#include "sync/RowStore.h"
#include "sync/Snapshot.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace kelu::sync;

namespace
{

constexpr int kTasks = 10'000;
constexpr qint64 kNow = 1'760'000'000'000;
const QString kUser = QStringLiteral("0190a000-0000-7000-8000-0000000000aa");

QString uuid(int prefix, int i)
{
    return QStringLiteral("0190a000-%1-7000-8000-%2")
        .arg(prefix, 4, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

// A row as the backend sends it: every field with its stamp.
QJsonObject stamped(QJsonObject fields, qint64 ms)
{
    QJsonObject clock;
    const QString s = HlcStamp{ms, 0, QStringLiteral("peer")}.toString();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() != QLatin1String("id"))
            clock.insert(it.key(), s);
    }
    fields.insert(QStringLiteral("field_clock"), clock);
    return fields;
}

QJsonObject taskRow(int i, qint64 ms = kNow - 86'400'000)
{
    return stamped(QJsonObject{{"id", uuid(1, i)},
                               {"created_by", kUser},
                               {"assignee_id", QJsonValue::Null},
                               {"project_id", uuid(2, i % 50)},
                               {"list_id", uuid(3, i % 20)},
                               {"parent_task_id", QJsonValue::Null},
                               {"title", QStringLiteral("Angebot für Kunde %1 überarbeiten").arg(i)},
                               {"notes", QJsonValue::Null},
                               {"status", i % 3 == 0 ? "done" : "todo"},
                               {"priority", i % 4},
                               {"due_date", "2026-03-14"},
                               {"due_time", "09:30"},
                               {"duration_min", 30},
                               {"recurrence_rule", QJsonValue::Null},
                               {"source", "manual"},
                               {"sort_key", QStringLiteral("a%1").arg(i % 10)},
                               {"completed_at", QJsonValue::Null},
                               {"created_at", "2026-01-02T03:04:05.000Z"},
                               {"deleted_at", QJsonValue::Null},
                               {"server_seq", i}},
                   ms);
}

void fill(RowStore& store)
{
    store.put(QStringLiteral("profiles"), stamped(QJsonObject{{"id", kUser},
                                                              {"display_name", "Ada"},
                                                              {"locale", "de"},
                                                              {"timezone", "Europe/Berlin"},
                                                              {"dock_side", "right"},
                                                              {"settings", QJsonObject{}},
                                                              {"analytics_opt_in", false},
                                                              {"onboarding_done", true}},
                                                  kNow));
    for (int i = 0; i < 50; ++i)
        store.put(QStringLiteral("projects"),
                  stamped(QJsonObject{{"id", uuid(2, i)},
                                      {"owner_id", kUser},
                                      {"name", QStringLiteral("Projekt %1").arg(49 - i)}},
                          kNow));
    for (int i = 0; i < 20; ++i)
        store.put(QStringLiteral("lists"),
                  stamped(QJsonObject{{"id", uuid(3, i)},
                                      {"name", QStringLiteral("Liste %1").arg(i)},
                                      {"sort_key", QStringLiteral("a%1").arg(19 - i)}},
                          kNow));
    for (int i = 0; i < kTasks; ++i)
        store.put(QStringLiteral("tasks"), taskRow(i));
    for (int i = 0; i < 500; ++i)
        store.put(QStringLiteral("time_entries"),
                  stamped(QJsonObject{{"id", uuid(4, i)},
                                      {"user_id", kUser},
                                      {"task_id", uuid(1, i)},
                                      {"started_at", "2026-01-02T03:04:05.000Z"},
                                      {"ended_at", QJsonValue::Null}},
                          kNow));
}

// Accepts every write at once.
class SinkPersistence final : public LocalPersistence
{
public:
    QCoro::Task<std::optional<LocalCache>> load() override { co_return std::nullopt; }
    QCoro::Task<WriteError> saveRows(QString, QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<WriteError> deleteRows(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<WriteError> saveOutbox(QJsonArray) override { co_return std::nullopt; }
    QCoro::Task<WriteError> setCursor(std::optional<qint64>) override { co_return std::nullopt; }
    QCoro::Task<WriteError> reset(std::optional<QString>) override { co_return std::nullopt; }
};

void BM_DispatchTaskUpdate(benchmark::State& state)
{
    ManualClock clock(kNow);
    DataService service({&clock, nullptr, nullptr, nullptr, std::make_shared<SinkPersistence>()});
    const auto session = service.openSession(kUser);
    fill(session->store());
    service.rebuildSnapshot();
    int n = 0;
    for (auto _ : state) {
        clock.advance(1);
        const QJsonObject payload{{"id", uuid(1, n % kTasks)},
                                  {"patch", QJsonObject{{"title", QStringLiteral("Neu %1").arg(n)}}}};
        benchmark::DoNotOptimize(service.dispatch(u"task.update", payload));
        ++n;
    }
    state.counters["outbox_at_end"] = double(session->pendingCount());
    if (service.getState()->tasks.size() != kTasks)
        state.SkipWithError("snapshot lost tasks");
}
BENCHMARK(BM_DispatchTaskUpdate)->Unit(benchmark::kMillisecond);

void BM_BuildSnapshot(benchmark::State& state)
{
    ManualClock clock(kNow);
    RowStore store(clock);
    fill(store);
    const SnapshotInputs inputs{kUser, true, 0, {}, std::nullopt, {}, kNow};
    for (auto _ : state)
        benchmark::DoNotOptimize(buildSnapshot(store, inputs));
}
BENCHMARK(BM_BuildSnapshot)->Unit(benchmark::kMillisecond);

void BM_MergePulledPage(benchmark::State& state)
{
    ManualClock clock(kNow);
    RowStore store(clock);
    fill(store);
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
