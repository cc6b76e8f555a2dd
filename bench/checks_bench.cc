// The cost of the card checks a read document holds: a whole card's checks (every check, its
// text in the run's language), and the region lookup beneath them, which allocates nothing.
#include <benchmark/benchmark.h>

#include "bench/alloc_counter.h"
#include "session/card_checks.h"
#include "session/regions.h"
#include "session/texts.h"

namespace {

const cardlink::Date kToday{2027, 1, 3};

// The simulator's default card, and its expired sample (a failed check, a text with a count).
const cardlink::CardFields kDefaultCard = {{"name", "陈思远"},
                                           {"sex", "男"},
                                           {"nation", "汉"},
                                           {"birthDate", "19900307"},
                                           {"address", "某省某市和平区幸福路88号3栋2单元501室"},
                                           {"idNumber", "110105199003071239"},
                                           {"authority", "某市公安局和平分局"},
                                           {"validStart", "20160601"},
                                           {"validEnd", "20360601"},
                                           {"newestAddress", "某省某市新区光明大道100号"}};
const cardlink::CardFields kExpiredCard = {{"name", "林晓"},
                                           {"sex", "女"},
                                           {"nation", "汉"},
                                           {"birthDate", "19980520"},
                                           {"address", "某省某市海淀区学院路30号"},
                                           {"idNumber", "11010819980520002X"},
                                           {"authority", "某市公安局海淀分局"},
                                           {"validStart", "20160520"},
                                           {"validEnd", "20260520"}};

void Counters(benchmark::State& state, const bench::AllocationCounts& before) {
  const bench::AllocationCounts made = bench::CurrentAllocations() - before;
  const double runs = static_cast<double>(state.iterations());
  state.counters["news/run"] = static_cast<double>(made.news) / runs;
  state.counters["mallocs/run"] = static_cast<double>(made.mallocs) / runs;
}

void CheckCard(benchmark::State& state, const cardlink::CardFields& card) {
  cardlink::LoadTexts(CARDLINK_LANG_DIR "/zh_CN.ini", "");
  const bench::AllocationCounts before = bench::CurrentAllocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cardlink::CheckCard("resident", card, kToday));
  }
  Counters(state, before);
}

void BM_CardChecks_DefaultCard(benchmark::State& state) { CheckCard(state, kDefaultCard); }
void BM_CardChecks_ExpiredCard(benchmark::State& state) { CheckCard(state, kExpiredCard); }

// Codes found (a county, a city, a province, a retired code) and not (a newer code, no code).
constexpr int kCodes[8] = {110105, 440300, 110000, 110103, 119900, 659012, 810000, 999999};

void BM_RegionLookup(benchmark::State& state) {
  const bench::AllocationCounts before = bench::CurrentAllocations();
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cardlink::regions::Find(kCodes[i++ & 7]));
  }
  Counters(state, before);
}

void BM_RegionPlace(benchmark::State& state) {
  const bench::AllocationCounts before = bench::CurrentAllocations();
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cardlink::regions::PlaceOf(kCodes[i++ & 7]));
  }
  Counters(state, before);
}

}  // namespace

BENCHMARK(BM_CardChecks_DefaultCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CardChecks_ExpiredCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RegionLookup)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RegionPlace)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
