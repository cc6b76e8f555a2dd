// What an hour of watching costs with a card lying still on the reader (`make bench`): the
// polls of an hour at the service's shipped settings (--interval 100 ms, the module's find
// delay 300 ms), taken one after another on the simulated reader through the card watch of the
// tool and the service (session/card_watch.h, session/watch_poll.h). Measured: the bytes the
// process wrote (/proc/self/io: wchar, the bytes handed to write(), and write_bytes, those that
// reached storage), its CPU seconds, and the vendor calls. Beside it, the same for a watch that
// reads the card at every poll and makes its document and photo each time, as the service's
// watch did before it probed; and then a card swapped in: the polls until it is told.
//
// The pauses between polls cost no CPU and write nothing, so the hour's polls are taken without
// them; the number of polls is what an hour gives at those settings.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "serve/photo.h"
#include "session/card_watch.h"
#include "session/read_document.h"
#include "session/reader_session.h"
#include "session/watch_poll.h"
#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

using sdtsim::Simulator;

constexpr double kIntervalMs = 100;   // cardlink serve --interval, default
constexpr double kFindDelayMs = 300;  // try-find-card-delay, default

struct Usage {
  double cpuSeconds = 0;
  long long wchar = 0;
  long long writeBytes = 0;
};

Usage Now() {
  Usage usage;
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  usage.cpuSeconds = static_cast<double>(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                     static_cast<double>(self.ru_utime.tv_usec + self.ru_stime.tv_usec) / 1e6;
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    long long value = 0;
    io >> value;
    if (key == "wchar:") usage.wchar = value;
    if (key == "write_bytes:") usage.writeBytes = value;
  }
  return usage;
}

struct Run {
  long polls = 0;
  long reads = 0;
  long vendorCalls = 0;
  Usage used;
  double wallSeconds = 0;
};

// `polls` polls of a watch on `session`; `probing`: the card watch as it is (probe while the
// card lies still), else a read at every poll with the service's document and photo.
Run Watch(cardlink::ReaderSession* session, long polls, bool probing) {
  cardlink::CardWatch watch(probing && session->CanProbe());
  const cardlink::ReadRequest request{1, false, 0};
  Run run;
  Simulator::Instance().ClearJournal();
  const Usage before = Now();
  const auto start = std::chrono::steady_clock::now();
  for (long poll = 0; poll < polls; ++poll) {
    do {
      cardlink::WatchPollStep taken = cardlink::RunWatchStep(watch.NextStep(), session, request);
      if (taken.read) {
        ++run.reads;
        session->ClearRecords();
        if (!probing) {
          // What each poll made before the watch probed: the document and the photo as PNG.
          nlohmann::ordered_json document = cardlink::ReadDocument(*session, taken.outcome);
          document["photo"] = cardlink::PhotoJson(taken.outcome.headFile);
          std::string data = document.dump();
          if (data.empty()) std::printf("  no document\n");
        }
      }
      watch.Take(taken.facts);
    } while (!watch.PollDone());
    ++run.polls;
    if (poll % 1000 == 999) {
      run.vendorCalls += static_cast<long>(Simulator::Instance().Journal().size());
      Simulator::Instance().ClearJournal();
    }
  }
  run.vendorCalls += static_cast<long>(Simulator::Instance().Journal().size());
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Usage after = Now();
  run.used.cpuSeconds = after.cpuSeconds - before.cpuSeconds;
  run.used.wchar = after.wchar - before.wchar;
  run.used.writeBytes = after.writeBytes - before.writeBytes;
  return run;
}

void Report(const char* what, const Run& run, double scale) {
  std::printf(
      "  %s: %ld polls, %ld reads; per hour %.2f s CPU, %.3f MB written (wchar; %.3f MB to "
      "storage), %.0f vendor calls\n",
      what, run.polls, run.reads, run.used.cpuSeconds * scale, run.used.wchar * scale / 1e6,
      run.used.writeBytes * scale / 1e6, run.vendorCalls * scale);
}

}  // namespace

int main() {
  testsupport::ScratchDir scratch;
  if (chdir(scratch.path().c_str()) != 0) return 1;
  Simulator::Instance().Reset();
  cardlink::SessionOptions options;
  options.echo = false;
  // The polls are taken without their pauses; the find delay before a read is one of them.
  options.configFile = scratch.Write("device.ini", "[common]\ntry-find-card-delay=0\n");
  cardlink::ReaderSession session(options);
  cardlink::Status started = session.Load();
  if (started.ok()) started = session.Initialize();
  if (!started.ok()) {
    std::printf("the reader does not start: %s\n", started.ToString().c_str());
    return 1;
  }
  std::printf(
      "a watch with a card lying still, one hour at --interval %.0f ms, find delay %.0f ms\n",
      kIntervalMs, kFindDelayMs);
  // An hour of the card watch: each poll a probe, the interval apart.
  const long probedPolls = static_cast<long>(3600 * 1000 / kIntervalMs);
  const Run probed = Watch(&session, probedPolls, true);
  Report("the card watch (a probe per poll)", probed, 1.0);
  std::printf("    %.1f us of CPU per poll; the hour's polls took %.2f s\n",
              probed.used.cpuSeconds / probed.polls * 1e6, probed.wallSeconds);
  // A read at every poll: the interval, the find delay and the read itself apart. A sample of
  // polls, scaled to the hour.
  const Run sample = Watch(&session, 2000, false);
  const double readMs = sample.wallSeconds * 1000 / sample.polls;
  const double readPollsPerHour = 3600 * 1000 / (kIntervalMs + kFindDelayMs + readMs);
  Report("a read at every poll, before", sample, readPollsPerHour / sample.polls);
  std::printf("    %.0f polls an hour (a poll every %.0f ms)\n", readPollsPerHour,
              kIntervalMs + kFindDelayMs + readMs);

  // A swap after the card lay still: told at the first poll after it.
  cardlink::CardWatch watch(session.CanProbe());
  const cardlink::ReadRequest request{1, false, 0};
  auto poll = [&] {
    cardlink::WatchEvent told = cardlink::WatchEvent::kNone;
    do {
      cardlink::WatchPollStep taken = cardlink::RunWatchStep(watch.NextStep(), &session, request);
      session.ClearRecords();
      cardlink::WatchVerdict verdict = watch.Take(taken.facts);
      if (verdict.event != cardlink::WatchEvent::kNone) told = verdict.event;
    } while (!watch.PollDone());
    return told;
  };
  for (int i = 0; i < 100; ++i) poll();
  sdtsim::Card other;
  sdtsim::SampleCard("long-term", &other);
  Simulator::Instance().PlaceCard(1001, other);
  int polls = 1;
  while (poll() != cardlink::WatchEvent::kNewCard && polls < 100) ++polls;
  std::printf(
      "  a card swapped in after 100 polls of a card lying still: told at poll %d after "
      "the swap (target: the first)\n",
      polls);
  return 0;
}
