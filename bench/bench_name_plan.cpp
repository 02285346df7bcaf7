// The name plan of the add dialog for 10,000 files, beside a baseline that only numbers the same
// names with a std hash set (the least any plan has to do). Run by hand: build/bench/bench_name_plan
#include "card/name_plan.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFiles = 10000;

card::NamePlanInput input(bool equalNames, card::ClashPolicy policy) {
    card::NamePlanInput in;
    in.policy = policy;
    in.freeBytes = qint64(1) << 40;
    in.clusterBytes = 32768;
    in.cardFiles << u"Track 01.mp3"_s << u"Other.mp3"_s;
    for (int i = 0; i < kFiles; ++i) {
        card::NameSource s;
        s.fileName = equalNames ? u"Track 01.mp3"_s : u"Track %1 - Artist %2.mp3"_s.arg(i).arg(i % 97);
        s.path = u"/music/%1/"_s.arg(i) + s.fileName;
        s.size = 4'000'000 + i;
        in.sources << s;
    }
    return in;
}

void BM_PlanEqualNamesKeepBoth(benchmark::State& state) {
    const card::NamePlanInput in = input(true, card::ClashPolicy::KeepBoth);
    for (auto _ : state) {
        const card::NamePlan plan = card::planNames(in);
        benchmark::DoNotOptimize(plan.files.data());
    }
}
BENCHMARK(BM_PlanEqualNamesKeepBoth)->Unit(benchmark::kMillisecond);

void BM_PlanDistinctNames(benchmark::State& state) {
    const card::NamePlanInput in = input(false, card::ClashPolicy::KeepBoth);
    for (auto _ : state) {
        const card::NamePlan plan = card::planNames(in);
        benchmark::DoNotOptimize(plan.files.data());
    }
}
BENCHMARK(BM_PlanDistinctNames)->Unit(benchmark::kMillisecond);

// Every name numbered into a set of taken names, ASCII only, no reasons, no proposals.
void BM_PlanEqualNames_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        std::unordered_set<std::string> taken{"track 01.mp3", "other.mp3"};
        int next = 2;
        for (int i = 0; i < kFiles; ++i) {
            std::string name = "track 01.mp3";
            while (taken.count(name))
                name = "track 01 (" + std::to_string(next++) + ").mp3";
            taken.insert(name);
        }
        benchmark::DoNotOptimize(taken.size());
    }
}
BENCHMARK(BM_PlanEqualNames_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
