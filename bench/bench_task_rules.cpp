// The task rules over a collection of 10 000 tasks, as a view evaluates them on every
// snapshot: the today list (membership and order), the next append key, and search.
//
//   BM_TodayList          listParts(…, today, …), as the tasks view takes its shown list:
//                         membership, then both parts sorted; a third done, half with a date
//   BM_WeekList           the same for "week", which reads no completion times
//   BM_NextAppendKey      the key after every task's key
//   BM_SearchTitles       match score of one two-word query against 10 000 normalised titles
//   BM_TaskContext        the context of a view: zone lookup, today, end of week

#include "features/tasks/Search.h"
#include "features/tasks/SmartLists.h"
#include "features/tasks/TaskContext.h"
#include "sync/domain/SortKey.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <random>

using namespace kelu::tasks;
using kelu::sync::Task;

namespace
{

constexpr int kTasks = 10000;
const QString kUser = QStringLiteral("3c2b1a09-8f7e-4d6c-b5a4-392817160504");
const QString kZone = QStringLiteral("Europe/Berlin");
// Wednesday 4 June 2025, 12:00 in Berlin.
const qint64 kNow =
    QDateTime::fromString(QStringLiteral("2025-06-04T10:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();

QList<Task> makeTasks()
{
    std::mt19937 rng(42);
    QList<Task> tasks;
    tasks.reserve(kTasks);
    const QDate today(2025, 6, 4);
    const QStringList words = {"Angebot", "Kunde",  "überarbeiten", "Rechnung", "Meeting", "Präsentation",
                               "Straße",  "Termin", "vorbereiten",  "senden",   "prüfen",  "Café"};
    std::optional<QString> key;
    for (int i = 0; i < kTasks; ++i) {
        Task t;
        t.id = QStringLiteral("0190a1b2-c3d4-7e5f-8a9b-%1").arg(i, 12, 10, QLatin1Char('0'));
        t.createdBy = i % 5 == 0 ? QStringLiteral("someone-else") : kUser;
        if (i % 7 == 0)
            t.assigneeId = i % 2 ? kUser : QStringLiteral("someone-else");
        if (i % 10 == 0)
            t.parentTaskId = QStringLiteral("parent");
        t.title = words[rng() % words.size()] + ' ' + words[rng() % words.size()] + ' ' + QString::number(i);
        if (i % 2 == 0)
            t.dueDate = today.addDays(int(rng() % 60) - 20).toString(Qt::ISODate);
        if (i % 3 == 0) {
            t.status = QStringLiteral("done");
            t.completedAt = QDateTime::fromMSecsSinceEpoch(kNow - qint64(rng() % (90LL * 86400000)), Qt::UTC)
                                .toString(Qt::ISODateWithMs);
        }
        if (i % 11 == 0)
            t.source = QStringLiteral("ai");
        key = kelu::sync::keyBetween(key, std::nullopt).key;
        t.sortKey = *key;
        tasks.append(t);
    }
    // Shuffle so sorting has work to do.
    std::shuffle(tasks.begin(), tasks.end(), rng);
    return tasks;
}

const QList<Task>& tasks()
{
    static const QList<Task> all = makeTasks();
    return all;
}

void BM_TodayList(benchmark::State& state)
{
    const TaskContext context = makeTaskContext(kUser, kZone, kNow);
    qsizetype members = 0;
    for (auto _ : state) {
        const ListParts today = listParts(tasks(), ListKey{SmartList::Today, {}}, context);
        members = today.main.size() + today.done.size();
        benchmark::DoNotOptimize(today);
    }
    state.counters["members"] = double(members);
    state.counters["tasksPerSecond"] =
        benchmark::Counter(kTasks, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TodayList)->Unit(benchmark::kMillisecond);

void BM_WeekList(benchmark::State& state)
{
    const TaskContext context = makeTaskContext(kUser, kZone, kNow);
    qsizetype members = 0;
    for (auto _ : state) {
        const ListParts week = listParts(tasks(), ListKey{SmartList::Week, {}}, context);
        members = week.main.size() + week.done.size();
        benchmark::DoNotOptimize(week);
    }
    state.counters["members"] = double(members);
}
BENCHMARK(BM_WeekList)->Unit(benchmark::kMillisecond);

void BM_NextAppendKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(nextTaskAppendKey(tasks()));
}
BENCHMARK(BM_NextAppendKey)->Unit(benchmark::kMicrosecond);

void BM_SearchTitles(benchmark::State& state)
{
    QStringList labels;
    for (const Task& t : tasks())
        labels << normaliseSearchText(t.title);
    const SearchQuery query = SearchQuery::fromInput(u"Kunde prüf");
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& label : labels)
            hits += matchScore(label, query) > 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_SearchTitles)->Unit(benchmark::kMillisecond);

void BM_TaskContext(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(makeTaskContext(kUser, kZone, kNow));
}
BENCHMARK(BM_TaskContext)->Unit(benchmark::kMicrosecond);

} // namespace
