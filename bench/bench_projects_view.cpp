// The projects view with 2 000 tasks in 50 projects (the sample store):
//
//   BM_AutomaticStatusOfAllProjects  portfolio(): figures, automatic and effective status of
//                                    every project and the portfolio order, as the list and
//                                    later the overview take them on every snapshot
//   BM_ProjectList                   the list's whole derivation (cards, groups, archive,
//                                    create form choices) over the data service's snapshot
//   BM_OpenProjectDetail             opening one project's detail: the list and the detail
//                                    (milestones, task groups) derived anew
//
// The drawing that follows is the panel's; bench/ui/measure-projects.sh measures frames.

#include "features/projects/ProjectStatus.h"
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

} // namespace
