// How long sort keys grow under the insert patterns of the views, and what one key costs.
// Each iteration makes 10 000 keys; the counters report the longest and the last key.
//
//   BM_KeysAppended            each new key after the previous one (the composer, capture)
//   BM_KeysPrepended           each new key before the first one ("Nach oben" to the top)
//   BM_KeysAtOnePlace/0        each new key right after one fixed row (bisects towards it)
//   BM_KeysAtOnePlace/1        each new key right before one fixed row
//   BM_KeysRunBetween          one run of 10 000 keys between two neighbours
//   BM_KeyBetweenTypical       one key between two neighbours of typical length

#include "sync/domain/SortKey.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <optional>

using kelu::sync::keyBetween;
using kelu::sync::keysBetween;

namespace
{

constexpr int kInserts = 10000;

void report(benchmark::State& state, qsizetype maxLength, const QString& last)
{
    state.counters["maxLength"] = double(maxLength);
    state.counters["lastLength"] = double(last.size());
    state.counters["keysPerSecond"] =
        benchmark::Counter(double(kInserts), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_KeysAppended(benchmark::State& state)
{
    qsizetype maxLength = 0;
    QString key;
    for (auto _ : state) {
        std::optional<QString> last;
        for (int i = 0; i < kInserts; ++i) {
            key = keyBetween(last, std::nullopt).key;
            maxLength = std::max(maxLength, key.size());
            last = key;
        }
        benchmark::DoNotOptimize(key);
    }
    report(state, maxLength, key);
}
BENCHMARK(BM_KeysAppended)->Unit(benchmark::kMillisecond);

void BM_KeysPrepended(benchmark::State& state)
{
    qsizetype maxLength = 0;
    QString key;
    for (auto _ : state) {
        std::optional<QString> first;
        for (int i = 0; i < kInserts; ++i) {
            key = keyBetween(std::nullopt, first).key;
            maxLength = std::max(maxLength, key.size());
            first = key;
        }
        benchmark::DoNotOptimize(key);
    }
    report(state, maxLength, key);
}
BENCHMARK(BM_KeysPrepended)->Unit(benchmark::kMillisecond);

void BM_KeysAtOnePlace(benchmark::State& state)
{
    const bool beforeFixedRow = state.range(0) == 1;
    qsizetype maxLength = 0;
    QString key;
    for (auto _ : state) {
        QString before = QStringLiteral("a0");
        QString after = QStringLiteral("a1");
        for (int i = 0; i < kInserts; ++i) {
            const auto result = keyBetween(before, after);
            if (!result.ok()) {
                state.SkipWithError(result.error.toStdString().c_str());
                return;
            }
            key = result.key;
            maxLength = std::max(maxLength, key.size());
            (beforeFixedRow ? before : after) = key;
        }
        benchmark::DoNotOptimize(key);
    }
    report(state, maxLength, key);
}
BENCHMARK(BM_KeysAtOnePlace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_KeysRunBetween(benchmark::State& state)
{
    qsizetype maxLength = 0;
    QString key;
    for (auto _ : state) {
        const auto run = keysBetween(QStringLiteral("a0"), QStringLiteral("a1"), kInserts);
        for (const QString& k : run.keys)
            maxLength = std::max(maxLength, k.size());
        key = run.keys.last();
        benchmark::DoNotOptimize(key);
    }
    report(state, maxLength, key);
}
BENCHMARK(BM_KeysRunBetween)->Unit(benchmark::kMillisecond);

void BM_KeyBetweenTypical(benchmark::State& state)
{
    const QString before = QStringLiteral("a3V");
    const QString after = QStringLiteral("a3Vl");
    for (auto _ : state)
        benchmark::DoNotOptimize(keyBetween(before, after));
}
BENCHMARK(BM_KeyBetweenTypical);

} // namespace
