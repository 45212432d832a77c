// The local database as the panel uses it: commands through the command table, work on
// the service's worker thread, a real SQLCipher file. The work happens on the worker, so
// the figures are wall-clock times.
//
//   BM_LocalDbLoad/10000      local_db_load of a cache holding 10 000 task rows
//   BM_LocalDbSaveRows/1000   local_db_save_rows with 1 000 rows in one call
//   BM_LocalDbOpen            first command of a new process: folder, key, key derivation

#include "store/CommandTable.h"
#include "store/LocalDbService.h"
#include "store/MemoryCredentialStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace kelu::store;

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

// One "process": a service over the file, its commands in a table.
struct Session {
    explicit Session(const QString& path, CredentialStore& credentials) : service(path, credentials)
    {
        service.registerCommands(table);
    }
    CommandResult call(const QString& name, QJsonObject args = {})
    {
        return QCoro::waitFor(table.call(name, std::move(args)));
    }
    LocalDbService service;
    CommandTable table;
};

struct Fixture {
    QTemporaryDir dir;
    QString path = LocalDbService::databasePathIn(dir.path());
    MemoryCredentialStore credentials;
};

bool check(benchmark::State& state, const CommandResult& r)
{
    if (!r.ok())
        state.SkipWithError(r.error.toUtf8().constData());
    return r.ok();
}

void BM_LocalDbLoad(benchmark::State& state)
{
    Fixture f;
    Session s(f.path, f.credentials);
    const int rows = int(state.range(0));
    for (int first = 0; first < rows; first += 1000)
        if (!check(state,
                   s.call("local_db_save_rows", {{"table", "tasks"}, {"rows", taskRows(1000, first)}})))
            return;
    for (auto _ : state) {
        const CommandResult r = s.call("local_db_load");
        if (!check(state, r))
            return;
        if (r.value[u"rows"][u"tasks"].toArray().size() != rows) {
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
    Session s(f.path, f.credentials);
    if (!check(state, s.call("local_db_load")))
        return; // opened outside the measurement
    const int rows = int(state.range(0));
    const QJsonObject args{{"table", "tasks"}, {"rows", taskRows(rows)}};
    for (auto _ : state)
        if (!check(state, s.call("local_db_save_rows", args)))
            return;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LocalDbSaveRows)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocalDbOpen(benchmark::State& state)
{
    Fixture f;
    {
        Session first(f.path, f.credentials); // creates key and file
        if (!check(state, first.call("local_db_load")))
            return;
    }
    for (auto _ : state) {
        Session s(f.path, f.credentials);
        if (!check(state, s.call("local_db_set_cursor", {{"cursor", 1}})))
            return;
    }
}
BENCHMARK(BM_LocalDbOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
