// The module's own cost: a card read beside the least work a read can do, the result-code
// lookup, the initialisation with and without a reader, and the card-message parser.
//
// Every simulated vendor call takes no time (latency 0) and every configured wait is 0, so
// what remains is the module, the host services it calls and the stand-ins' own work. The
// read's ratio to its baseline comes from BM_ReadCardVsBaseline, which times both in one loop;
// BM_ReadCard and BM_BaselineRead are the same reads run apart.
// Run without arguments for the table. With --instructions=KIND:N it does one warm-up round
// and then N rounds in one of the loops cardlink_bench_read_loop (read), ..._baseline_loop
// (baseline) or ..._init_loop (init, search-noid, search-unopenable), for an instruction count
// under valgrind --tool=callgrind --toggle-collect=<loop> (bench/instructions.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "bench/baseline_read.h"
#include "bench/bench_env.h"
#include "host/person_info.h"
#include "sim/sim.h"
#include "tests/support/standin_loader.h"

namespace {

constexpr int kUsbPortCount = 16;
constexpr int kSerialPortCount = 16;
// The simulator journals every entry call; it is emptied this often, outside the timing, so
// that a long run does not grow it without bound.
constexpr int kJournalClearInterval = 256;

void ClearJournalNow(benchmark::State& state) {
  state.PauseTiming();
  sdtsim::Simulator::Instance().ClearJournal();
  state.ResumeTiming();
}

double Median(std::vector<double>* values) {
  std::nth_element(values->begin(), values->begin() + values->size() / 2, values->end());
  return (*values)[values->size() / 2];
}

bool ReadOnce(TestableReader& reader) {
  std::vector<std::string> out;
  return reader.readCard(out, HW_CARD_2ND_ID, false, 0);
}

}  // namespace

// The loops that the instruction count looks at; not inlined so that callgrind can find them.
extern "C" __attribute__((noinline)) int cardlink_bench_read_loop(TestableReader* reader,
                                                                  int count) {
  int failed = 0;
  for (int i = 0; i < count; ++i) failed += ReadOnce(*reader) ? 0 : 1;
  return failed;
}

extern "C" __attribute__((noinline)) int cardlink_bench_baseline_loop(bench::BaselineRead* baseline,
                                                                      int count) {
  int failed = 0;
  PERSONINFOA info;
  for (int i = 0; i < count; ++i) failed += baseline->Read(&info) ? 0 : 1;
  return failed;
}

// `initialize` true: initialise and terminate `count` times, each expected to succeed; false:
// `count` initialisations that are expected to fail (they terminate themselves).
extern "C" __attribute__((noinline)) int cardlink_bench_init_loop(TestableReader* reader, int count,
                                                                  bool succeed) {
  int unexpected = 0;
  for (int i = 0; i < count; ++i) {
    if (reader->initialize_impl() != succeed) ++unexpected;
    if (succeed) reader->terminate_impl();
  }
  return unexpected;
}

namespace {

// ---- The card read and its baseline ----

void BM_BaselineRead(benchmark::State& state) {
  bench::BenchEnvironment env;
  bench::BaselineRead baseline;
  if (!baseline.ready()) {
    state.SkipWithError("the stand-ins did not load or the port did not open");
    return;
  }
  PERSONINFOA info;
  long n = 0;
  for (auto _ : state) {
    if (!baseline.Read(&info)) {
      state.SkipWithError("a vendor call failed");
      break;
    }
    if (++n % kJournalClearInterval == 0) ClearJournalNow(state);
  }
}

void BM_ReadCard(benchmark::State& state) {
  bench::BenchEnvironment env;
  if (!env.reader().initialize_impl()) {
    state.SkipWithError("initialisation failed");
    return;
  }
  long n = 0;
  for (auto _ : state) {
    if (!ReadOnce(env.reader())) {
      state.SkipWithError("readCard failed");
      break;
    }
    if (++n % kJournalClearInterval == 0) ClearJournalNow(state);
  }
}

// Both reads in one loop, one after the other and each timed on its own, the order swapped
// every iteration, so that drift of the machine and of the file system falls on both alike;
// the counters are the median times of one read.
void BM_ReadCardVsBaseline(benchmark::State& state) {
  bench::BenchEnvironment env;
  if (!env.reader().initialize_impl()) {
    state.SkipWithError("initialisation failed");
    return;
  }
  bench::BaselineRead baseline;
  if (!baseline.ready()) {
    state.SkipWithError("the stand-ins did not load or the port did not open");
    return;
  }
  using Clock = std::chrono::steady_clock;
  std::vector<double> readTimes;
  std::vector<double> baselineTimes;
  PERSONINFOA info;
  long n = 0;
  bool failed = false;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool readTurn = (turn == 0) == (n % 2 == 0);
      const Clock::time_point start = Clock::now();
      const bool ok = readTurn ? ReadOnce(env.reader()) : baseline.Read(&info);
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      (readTurn ? readTimes : baselineTimes).push_back(us);
      failed = failed || !ok;
    }
    if (failed) {
      state.SkipWithError("a read failed");
      break;
    }
    if (++n % kJournalClearInterval == 0) ClearJournalNow(state);
  }
  if (n == 0) return;
  // Medians: a file-system stall of another process on the machine moves a mean, not these.
  const double readUs = Median(&readTimes);
  const double baselineUs = Median(&baselineTimes);
  state.counters["readCard_us"] = readUs;
  state.counters["baseline_us"] = baselineUs;
  state.counters["x_baseline"] = readUs / baselineUs;
}

// ---- Result-code texts ----

// Codes of the table (found) and one it does not hold (the fallback text).
constexpr int kLookupCodes[8] = {144, 159, 128, 2, 241, -6, 0, 12345};

void BM_GetErrorInfo(benchmark::State& state) {
  bench::BenchEnvironment env;
  TestableReader& reader = env.reader();
  for (int code : kLookupCodes) benchmark::DoNotOptimize(reader.GetErrorInfo(code));
  const bench::AllocationCounts before = bench::CurrentAllocations();
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.GetErrorInfo(kLookupCodes[i++ & 7]));
  }
  const bench::AllocationCounts made = bench::CurrentAllocations() - before;
  const double lookups = static_cast<double>(state.iterations());
  state.counters["news/lookup"] = static_cast<double>(made.news) / lookups;
  state.counters["mallocs/lookup"] = static_cast<double>(made.mallocs) / lookups;
}

// ---- Initialisation and termination ----

// The stand-ins held loaded by a handle of the benchmark's own, so that the module's
// LoadLibraryA / FreeLibrary only count references (`pinned` 1); or not (0), so that every
// cycle loads and unloads them.
std::unique_ptr<sdtsim::Standins> PinStandins(bool pinned) {
  return pinned ? std::make_unique<sdtsim::Standins>() : nullptr;
}

void BM_InitTerminate_ReaderOnUsb1001(benchmark::State& state) {
  std::unique_ptr<sdtsim::Standins> pin = PinStandins(state.range(0) != 0);
  bench::BenchEnvironment env;
  long n = 0;
  for (auto _ : state) {
    if (!env.reader().initialize_impl()) {
      state.SkipWithError("initialisation failed");
      break;
    }
    env.reader().terminate_impl();
    if (++n % kJournalClearInterval == 0) ClearJournalNow(state);
  }
}

enum class NoReader { kOpensWithoutIdentifier, kUnopenable };

// No reader on any of the 32 ports: every port opens but gives no identifier, or none opens.
void SetUpNoReader(NoReader kind) {
  sdtsim::Simulator& sim = sdtsim::Simulator::Instance();
  sim.Clear();
  if (kind == NoReader::kUnopenable) {
    for (int i = 1; i <= kUsbPortCount; ++i) sim.SetUnopenable(1000 + i, true);
    for (int i = 1; i <= kSerialPortCount; ++i) sim.SetUnopenable(i, true);
  }
}

void FailedSearch(benchmark::State& state, NoReader kind) {
  std::unique_ptr<sdtsim::Standins> pin = PinStandins(state.range(0) != 0);
  bench::BenchEnvironment env;
  SetUpNoReader(kind);
  const long boxesBefore = env.messageBoxes();
  long n = 0;
  for (auto _ : state) {
    if (env.reader().initialize_impl()) {
      state.SkipWithError("a port was found");
      break;
    }
    if (++n % kJournalClearInterval == 0) ClearJournalNow(state);
  }
  state.counters["boxes/cycle"] =
      static_cast<double>(env.messageBoxes() - boxesBefore) / static_cast<double>(n ? n : 1);
}

void BM_FailedSearch_OpensWithoutIdentifier(benchmark::State& state) {
  FailedSearch(state, NoReader::kOpensWithoutIdentifier);
}

void BM_FailedSearch_Unopenable(benchmark::State& state) {
  FailedSearch(state, NoReader::kUnopenable);
}

// ---- The card-message parser ----

void BM_Parse2ndMsg(benchmark::State& state) {
  sdtsim::Card card;
  if (!sdtsim::SampleCard("default", &card)) {
    state.SkipWithError("no default card");
    return;
  }
  PERSONINFOA info;
  for (auto _ : state) {
    Parse2ndMsg(&info, card.text.data(), static_cast<int>(card.text.size()), card.additional.data(),
                static_cast<int>(card.additional.size()), card.photo.data(),
                static_cast<int>(card.photo.size()), 0);
    benchmark::DoNotOptimize(info);
  }
}

BENCHMARK(BM_BaselineRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadCard)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadCardVsBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_GetErrorInfo)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InitTerminate_ReaderOnUsb1001)
    ->ArgName("pinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_FailedSearch_OpensWithoutIdentifier)
    ->ArgName("pinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_FailedSearch_Unopenable)
    ->ArgName("pinned")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Parse2ndMsg)->Unit(benchmark::kNanosecond);

// The console table, then the read's ratio to its baseline from the paired run once more.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.error_occurred || run.run_name.function_name != "BM_ReadCardVsBaseline") continue;
      auto ratio = run.counters.find("x_baseline");
      if (ratio != run.counters.end()) ratios_.push_back(ratio->second.value);
    }
    ConsoleReporter::ReportRuns(reports);
  }

  // Wall-clock time on a machine others build on scatters with their load: the instruction
  // counts of bench/instructions.sh are the steady figure beside it.
  void PrintRatios() const {
    constexpr double kTarget = 1.03;
    for (double ratio : ratios_) {
      std::printf(
          "readCard / baseline (paired, medians of wall-clock times): %.3f (target at most %.2f: "
          "%s; wall-clock, disturbed by the machine's load)\n",
          ratio, kTarget, ratio <= kTarget ? "met" : "missed");
    }
  }

 private:
  std::vector<double> ratios_;
};

// Allocations of the first result-code lookups of the process (the table and the fallback
// text are made then), measured before any benchmark runs.
void ReportFirstLookups() {
  bench::BenchEnvironment env;
  bench::AllocationCounts before = bench::CurrentAllocations();
  benchmark::DoNotOptimize(env.reader().GetErrorInfo(144));
  const bench::AllocationCounts table = bench::CurrentAllocations() - before;
  before = bench::CurrentAllocations();
  benchmark::DoNotOptimize(env.reader().GetErrorInfo(12345));
  const bench::AllocationCounts fallback = bench::CurrentAllocations() - before;
  before = bench::CurrentAllocations();
  for (int code : kLookupCodes) benchmark::DoNotOptimize(env.reader().GetErrorInfo(code));
  const bench::AllocationCounts later = bench::CurrentAllocations() - before;
  std::printf(
      "GetErrorInfo allocations (new / malloc): first lookup %llu / %llu (builds the table), "
      "first unknown code %llu / %llu (the fallback text), %d lookups after them %llu / %llu\n",
      static_cast<unsigned long long>(table.news), static_cast<unsigned long long>(table.mallocs),
      static_cast<unsigned long long>(fallback.news),
      static_cast<unsigned long long>(fallback.mallocs), 8,
      static_cast<unsigned long long>(later.news), static_cast<unsigned long long>(later.mallocs));
}

int RunInstructionLoop(const std::string& what) {
  const std::string::size_type colon = what.find(':');
  const std::string kind = what.substr(0, colon);
  const int count = colon == std::string::npos ? 100 : std::atoi(what.c_str() + colon + 1);
  bench::BenchEnvironment env;
  if (kind == "read") {
    if (!env.reader().initialize_impl()) return 2;
    if (!ReadOnce(env.reader())) return 2;
    return cardlink_bench_read_loop(&env.reader(), count) == 0 ? 0 : 2;
  }
  if (kind == "baseline") {
    bench::BaselineRead baseline;
    PERSONINFOA info;
    if (!baseline.ready() || !baseline.Read(&info)) return 2;
    return cardlink_bench_baseline_loop(&baseline, count) == 0 ? 0 : 2;
  }
  if (kind == "init" || kind == "search-noid" || kind == "search-unopenable") {
    std::unique_ptr<sdtsim::Standins> pin = PinStandins(true);
    const bool succeed = kind == "init";
    if (!succeed)
      SetUpNoReader(kind == "search-noid" ? NoReader::kOpensWithoutIdentifier
                                          : NoReader::kUnopenable);
    if (cardlink_bench_init_loop(&env.reader(), 1, succeed) != 0) return 2;
    return cardlink_bench_init_loop(&env.reader(), count, succeed) == 0 ? 0 : 2;
  }
  std::fprintf(stderr,
               "--instructions takes read:N, baseline:N, init:N, search-noid:N or "
               "search-unopenable:N\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char kInstructions[] = "--instructions=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kInstructions, sizeof kInstructions - 1) == 0) {
      return RunInstructionLoop(argv[i] + sizeof kInstructions - 1);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ReportFirstLookups();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
