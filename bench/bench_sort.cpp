// The key-queue sort on a keypad queue of 999 waiting tickets in random order, against the plain
// exchange of every pair in the same run. Goal: at most 1 ms and at least 20x faster than the plain one.
#include "../tests/groups/SortReference.h"
#include "groups/Routing.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>

namespace {
// 999 waiting tickets; distinct numbers, or with every number present twice (equal numbers take the
// slow path that plays the exchange out).
std::unique_ptr<QueueRecord> randomQueue(bool duplicates)
{
    auto rec = std::make_unique<QueueRecord>();
    std::vector<int> numbers(QueueRecord::kSlots);
    std::iota(numbers.begin(), numbers.end(), 1);
    if (duplicates) {
        for (size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = int(i / 2) + 1;
    }
    QRandomGenerator rng(42);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    for (int j = 1; j <= QueueRecord::kSlots; ++j) {
        rec->setNumber(j, QByteArray::number(numbers[size_t(j - 1)]).rightJustified(4, '0'));
        rec->State[j] = QueueRecord::Waiting;
        rec->setCallTime(j, QByteArray::number(j));
    }
    return rec;
}

template <bool Duplicates> void BM_SortKeyQueue(benchmark::State& state)
{
    const auto original = randomQueue(Duplicates);
    auto work = std::make_unique<QueueRecord>();
    for (auto _ : state) {
        state.PauseTiming();
        *work = *original;
        state.ResumeTiming();
        Routing::SortKeyQueue(*work, false);
        benchmark::DoNotOptimize(work->Number[1]);
    }
}

template <bool Duplicates> void BM_ReferenceExchange(benchmark::State& state)
{
    const auto original = randomQueue(Duplicates);
    auto work = std::make_unique<QueueRecord>();
    for (auto _ : state) {
        state.PauseTiming();
        *work = *original;
        state.ResumeTiming();
        referenceSortKeyQueue(*work, false);
        benchmark::DoNotOptimize(work->Number[1]);
    }
}
} // namespace

BENCHMARK(BM_SortKeyQueue<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceExchange<false>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortKeyQueue<true>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceExchange<true>)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
