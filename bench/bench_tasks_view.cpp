// The tasks view with 2 000 tasks of one user (plus 50 projects, 20 lists):
//
//   BM_CompleteShowsInList   ticking a task in the shown list until the view's rows hold the
//                            change: the dispatch (check, apply, outbox), the snapshot
//                            rebuild and the view's derivation; then reopening it, likewise
//                            (so one iteration is two dispatches)
//   BM_SwitchList            choosing another tab: the derivation alone
//
// The drawing that follows is the panel's; bench/ui measures frames.

#include "features/tasks/TasksViewActions.h"
#include "features/tasks/TasksViewModel.h"
#include "support/SampleStore.h"

#include <benchmark/benchmark.h>

using namespace kelu;
using namespace kelu::bench;

namespace
{

constexpr int kTasks = 2'000;

struct View : SampleService {
    View() : SampleService(kTasks) { model.show(QStringLiteral("later")); }

    tasks::DataServiceActions actions{service};
    tasks::TasksViewModel model{actions, clock, scheduler};
};

void BM_CompleteShowsInList(benchmark::State& state)
{
    View view;
    const int shown = view.model.rows()->count();
    if (shown == 0) {
        state.SkipWithError("the later list is empty");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const QString id = view.model.rows()->rows().at(n % shown).id;
        view.clock.advance(1);
        if (!view.model.complete(id))
            state.SkipWithError("complete refused");
        view.clock.advance(1);
        if (!view.model.reopen(id))
            state.SkipWithError("reopen refused");
        ++n;
    }
    state.counters["rows"] = shown;
}
BENCHMARK(BM_CompleteShowsInList)->Unit(benchmark::kMillisecond);

void BM_SwitchList(benchmark::State& state)
{
    View view;
    const QString keys[] = {QStringLiteral("today"), QStringLiteral("later"), QStringLiteral("done")};
    int n = 0;
    for (auto _ : state)
        view.model.selectList(keys[n++ % 3]);
}
BENCHMARK(BM_SwitchList)->Unit(benchmark::kMillisecond);

} // namespace
