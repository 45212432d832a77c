// The projects view with 2 000 tasks in 50 projects (the sample store):
//
//   BM_AutomaticStatusOfAllProjects  portfolio(): figures, automatic and effective status of
//                                    every project and the portfolio order, as the list and
//                                    later the overview take them on every snapshot
//   BM_ProjectList                   the list's whole derivation (cards, groups, archive,
//                                    create form choices) over the data service's snapshot
//   BM_OpenProjectDetail             opening one project's detail: the list and the detail
//                                    (milestones, task groups) derived anew
//   BM_Overview200Projects10kTasks   the overview of the wide panel over 200 projects and 10 000
//                                    tasks: key figures, portfolio rows with the timeline, board
//   BM_ProjectTimeSection            a project's time rows over the sample's time entries
//
// The drawing that follows is the panel's; bench/ui/measure-projects.sh measures frames.

#include "features/projects/ProjectOverviewModel.h"
#include "features/projects/ProjectStatus.h"
#include "features/time/TimeRules.h"
#include "features/projects/ProjectsViewModel.h"
#include "features/tasks/TasksViewActions.h"
#include "support/SampleStore.h"

#include <benchmark/benchmark.h>

using namespace kelu;
using namespace kelu::bench;

namespace
{

constexpr int kTasks = 2'000;

struct View : SampleService {
    View() : SampleService(kTasks) { model.show({}); }

    tasks::DataServiceActions actions{service};
    projects::ProjectsViewModel model{actions, clock, scheduler};
};

void BM_AutomaticStatusOfAllProjects(benchmark::State& state)
{
    View view;
    const sync::SnapshotPtr snapshot = view.service.getState();
    const tasks::TaskContext context = tasks::makeTaskContext(*snapshot->profile, view.clock);
    for (auto _ : state) {
        const QList<projects::ProjectSummary> ordered =
            projects::portfolio(snapshot->projects, snapshot->tasks, context, i18n::Language::German);
        benchmark::DoNotOptimize(ordered.size());
    }
    state.counters["projects"] = double(snapshot->projects.size());
}
BENCHMARK(BM_AutomaticStatusOfAllProjects)->Unit(benchmark::kMillisecond);

void BM_ProjectList(benchmark::State& state)
{
    View view;
    for (auto _ : state)
        view.model.showList();
}
BENCHMARK(BM_ProjectList)->Unit(benchmark::kMillisecond);

void BM_OpenProjectDetail(benchmark::State& state)
{
    View view;
    int n = 0;
    for (auto _ : state)
        view.model.openDetail(uuid(2, n++ % 50));
    state.counters["groups"] = double(view.model.detail().value(QStringLiteral("groups")).toList().size());
}
BENCHMARK(BM_OpenProjectDetail)->Unit(benchmark::kMillisecond);

void BM_Overview200Projects10kTasks(benchmark::State& state)
{
    SampleService sample(10'000, 200);
    tasks::DataServiceActions actions{sample.service};
    projects::ProjectOverviewModel overview{actions, sample.clock, sample.scheduler};
    for (auto _ : state)
        overview.reset();
    state.counters["rows"] = double(overview.rows().size());
}
BENCHMARK(BM_Overview200Projects10kTasks)->Unit(benchmark::kMillisecond);

void BM_ProjectTimeSection(benchmark::State& state)
{
    View view;
    const sync::SnapshotPtr snapshot = view.service.getState();
    int n = 0;
    for (auto _ : state) {
        const time::ProjectTime rows = time::projectTime(snapshot->tasks, uuid(2, n++ % 50), snapshot->timeEntries,
                                                         kUser, std::nullopt, kNow);
        benchmark::DoNotOptimize(rows.totalMs);
    }
}
BENCHMARK(BM_ProjectTimeSection)->Unit(benchmark::kMillisecond);

} // namespace
