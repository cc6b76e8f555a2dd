// cardlink serve's own cost (`make bench`): the time from a card placed on the simulated
// reader to its "card" event at a listening client, the time a new listener waits for the
// card that lies there, and what a read through POST /api/v1/read costs beyond the read alone
// (what watching a card that lies still costs: watch_bench.cc). The service runs in this process
// on a free loopback port, the module loaded from the build's program folder as the tool loads it.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serve/http_service.h"
#include "serve/photo.h"
#include "serve/reader_worker.h"
#include "session/reader_session.h"
#include "sim/sim.h"
#include "tests/support/event_stream_client.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using sdtsim::Simulator;

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

cardlink::SessionOptions Session(const testsupport::ScratchDir& scratch, int findDelayMs) {
  cardlink::SessionOptions options;
  options.echo = false;
  options.configFile =
      scratch.Write("device-" + std::to_string(findDelayMs) + ".ini",
                    "[common]\ntry-find-card-delay=" + std::to_string(findDelayMs) + "\n");
  return options;
}

// The worker and the service on a free port.
struct Service {
  explicit Service(cardlink::SessionOptions session) {
    cardlink::WorkerOptions options;
    options.session = std::move(session);
    worker = std::make_unique<cardlink::ReaderWorker>(options);
    const cardlink::Status started = worker->Start();
    if (!started.ok()) std::fprintf(stderr, "cannot start: %s\n", started.message().c_str());
    cardlink::ServiceOptions serviceOptions;
    serviceOptions.port = 0;
    http = std::make_unique<cardlink::HttpService>(worker.get(), serviceOptions);
    const cardlink::Status bound = http->Bind();
    if (!bound.ok()) std::fprintf(stderr, "cannot listen: %s\n", bound.message().c_str());
    serving = std::thread([this] { http->Run(); });
  }
  ~Service() {
    http->Stop();
    serving.join();
    worker->Stop();
  }
  std::unique_ptr<cardlink::ReaderWorker> worker;
  std::unique_ptr<cardlink::HttpService> http;
  std::thread serving;
};

void PlacementLatency(const testsupport::ScratchDir& scratch, int findDelayMs, int placements) {
  sdtsim::Card card;
  sdtsim::SampleCard("default", &card);
  Simulator::Instance().Reset();
  Simulator::Instance().RemoveCard(1001);
  Service service(Session(scratch, findDelayMs));
  testsupport::EventStreamClient events("127.0.0.1", service.http->BoundPort());
  events.WaitFor("status", 1, 5s);
  // When the reader thread published each card, to tell the read from the delivery.
  std::mutex mutex;
  std::vector<Clock::time_point> published;
  int id = service.worker->Subscribe(
      [&](unsigned long long, const std::string& event, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex);
        if (event == "card") published.push_back(Clock::now());
      });
  std::vector<double> latencies, delivery;
  for (int i = 1; i <= placements; ++i) {
    // Placed at a random moment of the poll cycle, as a hand would.
    std::this_thread::sleep_for(std::chrono::milliseconds(17 * i % 97));
    Clock::time_point placed = Clock::now();
    Simulator::Instance().PlaceCard(1001, card);
    if (!events.WaitFor("card", static_cast<size_t>(i), 10s)) {
      std::printf("  no card event for placement %d\n", i);
      return;
    }
    Clock::time_point arrived = events.Events().back().arrived;
    latencies.push_back(Ms(arrived - placed).count());
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!published.empty()) delivery.push_back(Ms(arrived - published.back()).count());
    }
    Simulator::Instance().RemoveCard(1001);
    events.WaitFor("removed", static_cast<size_t>(i), 10s);
  }
  service.worker->Unsubscribe(id);
  std::printf(
      "  find delay %3d ms, poll interval 100 ms: median %6.1f ms, 99th percentile %6.1f ms"
      " (%d placements); from the reader thread to the client: median %.2f ms\n",
      findDelayMs, Percentile(latencies, 0.5), Percentile(latencies, 0.99), placements,
      Percentile(delivery, 0.5));
}

// A card lies on the reader; a new listener connects. The time to its "card" event, when
// another listener keeps the watch running (the state is told at once) and when it is the
// first (the watch starts and reads).
void NewListener(const testsupport::ScratchDir& scratch, int findDelayMs, int listeners) {
  Simulator::Instance().Reset();
  Service service(Session(scratch, findDelayMs));
  int port = service.http->BoundPort();
  std::vector<double> first, joining;
  for (int i = 0; i < listeners; ++i) {
    Clock::time_point connected = Clock::now();
    auto alone = std::make_unique<testsupport::EventStreamClient>("127.0.0.1", port);
    if (!alone->WaitFor("card", 1, 10s)) {
      std::printf("  no card event for a first listener\n");
      return;
    }
    first.push_back(Ms(alone->Events().back().arrived - connected).count());
    connected = Clock::now();
    testsupport::EventStreamClient beside("127.0.0.1", port);
    if (!beside.WaitFor("card", 1, 10s)) {
      std::printf("  no card event for a second listener\n");
      return;
    }
    joining.push_back(Ms(beside.Events().back().arrived - connected).count());
    alone.reset();
    // Both gone: the next first listener starts the watch again.
    for (int wait = 0; wait < 100 && service.worker->SubscriberCount() > 1; ++wait) {
      std::this_thread::sleep_for(1ms);
    }
  }
  std::printf(
      "  find delay %3d ms: a listener beside another gets the card in median %.2f ms "
      "(99th percentile %.2f); the first listener, whose watch reads first, in %.1f ms "
      "(%d listeners each)\n",
      findDelayMs, Percentile(joining, 0.5), Percentile(joining, 0.99), Percentile(first, 0.5),
      listeners);
}

// Median times of the read alone (ReaderSession::Read, as the tool reads) and of a read through
// the service, in alternating rounds.
void ReadCost(const testsupport::ScratchDir& scratch, int reads, int rounds) {
  std::vector<double> alone, served;
  for (int round = 0; round < rounds; ++round) {
    Simulator::Instance().Reset();
    {
      cardlink::ReaderSession session(Session(scratch, 0));
      cardlink::Status started = session.Load();
      if (started.ok()) started = session.Initialize();
      if (!started.ok()) {
        std::printf("  the reader does not start: %s\n", started.ToString().c_str());
        return;
      }
      for (int i = 0; i < reads; ++i) {
        Clock::time_point start = Clock::now();
        cardlink::ReadOutcome outcome = session.Read(1, false, 0);
        alone.push_back(Ms(Clock::now() - start).count());
        if (!outcome.result) std::printf("  a read failed\n");
        session.ClearRecords();
      }
    }
    Simulator::Instance().Reset();
    Service service(Session(scratch, 0));
    httplib::Client client("127.0.0.1", service.http->BoundPort());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (int i = 0; i < reads; ++i) {
      Clock::time_point start = Clock::now();
      httplib::Result result = client.Post("/api/v1/read", "", "text/plain");
      served.push_back(Ms(Clock::now() - start).count());
      if (!result || result->status != 200) std::printf("  a POST failed\n");
    }
  }
  // Where the added time goes: the photo (file, bitmap, PNG, base64) and the answer's JSON.
  std::vector<double> photo, text;
  std::string headFile = "img/P110105199003071239.bmp";
  for (int i = 0; i < reads; ++i) {
    Clock::time_point start = Clock::now();
    nlohmann::ordered_json document = {{"photo", cardlink::PhotoJson(headFile)}};
    Clock::time_point encoded = Clock::now();
    std::string dumped = document.dump();
    photo.push_back(Ms(encoded - start).count());
    text.push_back(Ms(Clock::now() - encoded).count());
  }
  double aloneMs = Percentile(alone, 0.5);
  double servedMs = Percentile(served, 0.5);
  std::printf(
      "  the read alone %.3f ms, POST /api/v1/read %.3f ms: the service adds %.3f ms"
      " (target under 2 ms), %.0f reads/s through the service (median of %zu each)\n",
      aloneMs, servedMs, servedMs - aloneMs, 1000.0 / servedMs, served.size());
  std::printf("  of which the photo as PNG in base64 %.3f ms, its JSON text %.3f ms\n",
              Percentile(photo, 0.5), Percentile(text, 0.5));
}

}  // namespace

int main() {
  testsupport::ScratchDir scratch;
  if (chdir(scratch.path().c_str()) != 0) return 1;
  std::printf("cardlink serve: card placed -> \"card\" event at a listening client\n");
  PlacementLatency(scratch, 0, 40);
  PlacementLatency(scratch, 300, 15);
  std::printf("cardlink serve: a card lying on the reader -> \"card\" event at a new listener\n");
  NewListener(scratch, 0, 20);
  NewListener(scratch, 300, 10);
  std::printf("cardlink serve: a read through the service against the read alone\n");
  ReadCost(scratch, 40, 10);
  return 0;
}
