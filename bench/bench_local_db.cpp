// The local database as the data layer uses it: the service's operations, work on its
// worker thread, a real SQLCipher file. The work happens on the worker, so the figures are
// wall-clock times.
//
//   BM_LocalDbLoad/10000      load of a cache holding 10 000 task rows
//   BM_LocalDbSaveRows/1000   saveRows with 1 000 rows in one call
//   BM_LocalDbOpen            first operation of a new process: folder, key, key derivation

#include "store/credentials/MemoryCredentialStore.h"
#include "store/localdb/LocalDbService.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kelu::store;
using kelu::services::LocalCache;
using kelu::services::WriteError;

namespace
{

// A task row of the size the backend sends (~400 bytes as compact JSON).
QJsonObject taskRow(int i)
{
    const QString n = QString::number(i);
    return QJsonObject{
        {"id", QStringLiteral("6f1c2a4e-8b3d-4c7a-9e21-%1").arg(i, 12, 10, QLatin1Char('0'))},
        {"list_id", "0b7e6a52-3c1d-4f8e-a9b2-5d4c3b2a1f00"},
        {"project_id", "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"},
        {"milestone_id", QJsonValue::Null},
        {"title", QStringLiteral("Angebot für Kunde %1 überarbeiten und versenden").arg(n)},
        {"notes", "Preise aus der letzten Runde übernehmen, Rabatt prüfen."},
        {"status", i % 3 == 0 ? "done" : "open"},
        {"priority", i % 4},
        {"due_date", "2026-03-14"},
        {"due_time", "09:30"},
        {"assignee_id", "3c2b1a09-8f7e-4d6c-b5a4-392817160504"},
        {"created_by", "3c2b1a09-8f7e-4d6c-b5a4-392817160504"},
        {"sort_key", QStringLiteral("a%1").arg(i, 6, 36, QLatin1Char('0'))},
        {"estimate_min", 45},
        {"created_at", "2026-02-01T08:15:30.123Z"},
        {"updated_at", "2026-02-03T17:42:05.456Z"},
        {"completed_at", QJsonValue::Null},
    };
}

QJsonArray taskRows(int count, int first = 0)
{
    QJsonArray rows;
    for (int i = first; i < first + count; ++i)
        rows.append(taskRow(i));
    return rows;
}

struct Fixture {
    QTemporaryDir dir;
    QString path = LocalDbService::databasePathIn(dir.path());
    MemoryCredentialStore credentials;
};

bool check(benchmark::State& state, QCoro::Task<WriteError> write)
{
    const WriteError error = QCoro::waitFor(std::move(write));
    if (error)
        state.SkipWithError(error->toUtf8().constData());
    return !error;
}

std::optional<LocalCache> load(benchmark::State& state, LocalDbService& service)
{
    std::optional<LocalCache> loaded = QCoro::waitFor(service.load());
    if (!loaded)
        state.SkipWithError("load failed");
    return loaded;
}

void BM_LocalDbLoad(benchmark::State& state)
{
    Fixture f;
    LocalDbService service(f.path, f.credentials);
    const int rows = int(state.range(0));
    for (int first = 0; first < rows; first += 1000)
        if (!check(state, service.saveRows(QStringLiteral("tasks"), taskRows(1000, first))))
            return;
    for (auto _ : state) {
        const std::optional<LocalCache> loaded = load(state, service);
        if (!loaded)
            return;
        if (loaded->rows.value(QStringLiteral("tasks")).size() != rows) {
            state.SkipWithError("load did not return every row");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LocalDbLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalDbSaveRows(benchmark::State& state)
{
    Fixture f;
    LocalDbService service(f.path, f.credentials);
    if (!load(state, service))
        return; // opened outside the measurement
    const int rows = int(state.range(0));
    const QJsonArray batch = taskRows(rows);
    for (auto _ : state)
        if (!check(state, service.saveRows(QStringLiteral("tasks"), batch)))
            return;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LocalDbSaveRows)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalDbOpen(benchmark::State& state)
{
    Fixture f;
    {
        LocalDbService first(f.path, f.credentials); // creates key and file
        if (!load(state, first))
            return;
    }
    for (auto _ : state) {
        LocalDbService service(f.path, f.credentials);
        if (!check(state, service.setCursor(1)))
            return;
    }
}
BENCHMARK(BM_LocalDbOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
