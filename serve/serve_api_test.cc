// The web service against the simulated reader: the module loaded from the build's program
// folder through the tool's host side, the service on a free loopback port, and an HTTP client.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "serve/http_request.h"
#include "serve/http_service.h"
#include "serve/reader_worker.h"
#include "session/read_document.h"
#include "session/texts.h"
#include "sim/sim.h"
#include "tests/support/event_stream_client.h"
#include "tests/support/openapi_check.h"
#include "tests/support/test_support.h"

namespace cardlink {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using sdtsim::Simulator;

const char kAllowed[] = "http://127.0.0.1:3000";

class ServeApiTest : public ::testing::Test {
 protected:
  void SetUp() override { Simulator::Instance().Reset(); }

  // Starts the reader and the service; `serviceOptions` adjusts the defaults of a test.
  void Start(ServiceOptions service = ServiceOptions()) {
    ASSERT_EQ(0, chdir(scratch_.path().c_str()));
    WorkerOptions worker;
    // No pause between find tries, short back-off: the tests wait for the reader, not for
    // its settings.
    worker.session.configFile = scratch_.Write("device.ini", "[common]\ntry-find-card-delay=0\n");
    worker.session.echo = false;
    worker.pollInterval = 20ms;
    worker.backoffMin = 20ms;
    worker.backoffMax = 100ms;
    worker.readTimeout = readTimeout_;
    worker_ = std::make_unique<ReaderWorker>(worker);
    const cardlink::Status started = worker_->Start();
    ASSERT_TRUE(started.ok()) << started.ToString();
    service.port = 0;
    service.allowedOrigins = {kAllowed};
    if (service.keepAlive == ServiceOptions().keepAlive) service.keepAlive = 1s;
    service_ = std::make_unique<HttpService>(worker_.get(), service);
    const cardlink::Status bound = service_->Bind();
    ASSERT_TRUE(bound.ok()) << bound.ToString();
    port_ = service_->BoundPort();
    serving_ = std::thread([this] { service_->Run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }

  void TearDown() override {
    if (service_) service_->Stop();
    if (serving_.joinable()) serving_.join();
    if (worker_) worker_->Stop();
  }

  httplib::Headers Own() const { return {{"Host", "127.0.0.1:" + std::to_string(port_)}}; }

  httplib::Result Post(const std::string& path, httplib::Headers headers = {}) {
    return client_->Post(path.c_str(), headers, "", "text/plain");
  }

  json Status() {
    httplib::Result result = client_->Get("/api/v1/status");
    if (!result || result->status != 200) return json();
    return json::parse(result->body);
  }

  // Waits until the status says initialized = `initialized`.
  bool WaitForStatus(bool initialized) {
    for (int i = 0; i < 200; ++i) {
      if (Status().value("initialized", !initialized) == initialized) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  static std::string ErrorCode(const httplib::Result& result) {
    if (!result) return "(no answer)";
    json body = json::parse(result->body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "(none)";
  }

  testsupport::ScratchDir scratch_;
  std::chrono::milliseconds readTimeout_ = WorkerOptions().readTimeout;  // set before Start
  std::unique_ptr<ReaderWorker> worker_;
  std::unique_ptr<HttpService> service_;
  std::thread serving_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

// The names of the events a client received; *idsRise: each id one above the one before.
std::vector<std::string> Names(const testsupport::EventStreamClient& events, bool* idsRise);

TEST_F(ServeApiTest, StatusAndReadCarryTheToolsDocumentAndThePhoto) {
  Start();
  json status = Status();
  EXPECT_EQ(status, json({{"initialized", true},
                          {"port", 1001},
                          {"deviceId", "05.01-20261222-0000001-1234567890"},
                          {"reading", false},
                          {"lastError", ""},
                          {"reason", ""},
                          {"card", "unknown"},
                          {"placement", 0},
                          {"simulated", true}}));

  httplib::Result result = Post("/api/v1/read");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  json document = json::parse(result->body);
  // Every key of the tool's read document, and the photo.
  const auto base = BaseDocument();
  for (const auto& entry : base.items()) {
    EXPECT_TRUE(document.contains(entry.key())) << entry.key();
  }
  EXPECT_TRUE(document["result"].get<bool>());
  EXPECT_TRUE(document["simulated"].get<bool>());
  ASSERT_EQ(document["fields"].size(), 13u);
  EXPECT_EQ(document["fields"][0], "陈思远");
  EXPECT_EQ(document["fields"][4], "110105199003071239");
  ASSERT_TRUE(document["photo"].is_object()) << document.dump();
  EXPECT_EQ(document["photo"]["width"], 102);
  EXPECT_EQ(document["photo"]["height"], 126);
  // The events of this read alone: one 1002.
  ASSERT_EQ(document["events"].size(), 1u);
  EXPECT_EQ(document["events"][0]["event"], 1002);
  std::string png = document["photo"]["png"];
  EXPECT_EQ(png.substr(0, 8), "iVBORw0K");  // \x89PNG\r\n in base64

  EXPECT_EQ(document["headFile"], "img\\P110105199003071239.bmp");

  // A type the reader does not read, then no card: each read's own failure in the document, no
  // photo, no stale holder. The module still names the last filed photo after a read that
  // failed before its photo; the service takes the name only from a read that read the card.
  const std::pair<const char*, const char*> failures[] = {
      {"/api/v1/read?type=2&readSn=0", "card-type-unsupported"},
      {"/api/v1/read?type=1&readSn=0", "no-card"}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.first);
    if (std::string(failure.second) == "no-card") Simulator::Instance().RemoveCard(1001);
    result = Post(failure.first);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    document = json::parse(result->body);
    EXPECT_FALSE(document["result"].get<bool>());
    EXPECT_FALSE(document["lastError"].get<std::string>().empty());
    EXPECT_EQ(document["reason"], failure.second);
    EXPECT_TRUE(document["photo"].is_null());
    EXPECT_FALSE(document.contains("headFile")) << document.dump();
    EXPECT_TRUE(document["events"].empty());
  }
}

// HEAD is answered as GET without the body, a refusal too; the connection then carries the
// next request (a body sent after all would be read as the next answer's start).
TEST_F(ServeApiTest, HeadIsAnsweredWithoutABody) {
  Start();
  client_->set_keep_alive(true);
  const std::pair<const char*, int> cases[] = {
      {"/api/v1/status", 200}, {"/", 200}, {"/api/v1/read", 405}, {"/nowhere", 404}};
  for (const auto& c : cases) {
    httplib::Result head = client_->Head(c.first);
    ASSERT_TRUE(head) << c.first;
    EXPECT_EQ(head->status, c.second) << c.first;
    EXPECT_EQ(head->body, "") << c.first;
    EXPECT_NE(head->get_header_value("Content-Length"), "0") << c.first;
    httplib::Result next = client_->Get("/api/v1/status");
    ASSERT_TRUE(next) << c.first;
    EXPECT_EQ(next->status, 200) << c.first;
    EXPECT_EQ(json::parse(next->body, nullptr, false).is_object(), true) << next->body;
  }
  httplib::Result allow = client_->Post("/api/v1/status", "", "text/plain");
  ASSERT_TRUE(allow);
  EXPECT_EQ(allow->get_header_value("Allow"), "GET, HEAD");
}

TEST_F(ServeApiTest, RequestsThatAreRefusedGetTheirCodes) {
  ServiceOptions options;
  Start(options);
  std::string own = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"unknown path", "GET", "/api/v2/status", {}, "", 404, "not_found"},
      {"read by GET", "GET", "/api/v1/read", {}, "", 405, "method_not_allowed"},
      {"status by POST", "POST", "/api/v1/status", {}, "", 405, "method_not_allowed"},
      {"type not a number", "POST", "/api/v1/read?type=one", {}, "", 400, "bad_parameter"},
      {"readSn out of range", "POST", "/api/v1/read?readSn=100", {}, "", 400, "bad_parameter"},
      {"unknown parameter", "POST", "/api/v1/read?port=1", {}, "", 400, "bad_parameter"},
      {"body too large",
       "POST",
       "/api/v1/read",
       {},
       std::string(RequestLimits().maxBodyBytes + 1, 'x'),
       413,
       "request_too_large"},
      {"path too long", "GET", "/" + std::string(9000, 'a'), {}, "", 414, "uri_too_long"},
      {"refused origin",
       "POST",
       "/api/v1/read",
       {{"Origin", "https://evil.example"}},
       "",
       403,
       "origin_not_allowed"},
      {"rebinding host",
       "GET",
       "/api/v1/status",
       {{"Host", "evil.example:" + std::to_string(port_)}},
       "",
       403,
       "host_not_allowed"},
      {"events without the event-stream Accept (an image of another page)",
       "GET",
       "/api/v1/events",
       {{"Accept", "image/avif,image/webp,*/*"}},
       "",
       406,
       "not_acceptable"},
      {"refused preflight",
       "OPTIONS",
       "/api/v1/read",
       {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "POST"}},
       "",
       403,
       "origin_not_allowed"},
  };
  auto send = [this](const char* method, const std::string& path, const httplib::Headers& headers,
                     const std::string& body) {
    httplib::Request request;
    request.method = method;
    request.path = path;
    request.headers = headers;
    request.body = body;
    return client_->send(request);
  };
  for (const Case& c : cases) {
    httplib::Result result = send(c.method, c.path, c.headers, c.body);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
    EXPECT_EQ(ErrorCode(result), c.code) << c.what << ": " << result->body;
    EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin")) << c.what;
    EXPECT_EQ(result->get_header_value("Vary"), "Origin") << c.what;
  }
  // What the front end refuses is said in the service's words, as every other refusal: the
  // service's hook words the front end's code.
  httplib::Headers manyLines;
  for (size_t i = 0; i <= RequestLimits().maxHeaderCount; ++i) {
    manyLines.emplace("X-Line-" + std::to_string(i), "1");
  }
  struct Worded {
    const char* method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    Text text;
  };
  const Worded worded[] = {
      {"POST",
       "/api/v1/read",
       {},
       std::string(RequestLimits().maxBodyBytes + 1, 'x'),
       Text::kServeTooLarge},
      {"GET", "/" + std::string(9000, 'a'), {}, "", Text::kServeUriTooLong},
      {"GET", "/api/v1/status", manyLines, "", Text::kServeHeadersTooLarge},
  };
  for (const Worded& w : worded) {
    httplib::Result refused = send(w.method, w.path, w.headers, w.body);
    ASSERT_TRUE(refused);
    json body = json::parse(refused->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << refused->body;
    EXPECT_EQ(body["error"].value("message", ""), Say(w.text)) << refused->body;
  }
  // Nothing refused reached the reader: no read ran.
  for (const sdtsim::Call& call : Simulator::Instance().Journal()) {
    EXPECT_NE(call.entry, "SDT_ReadBaseMsg");
  }
}

TEST_F(ServeApiTest, AllowedOriginsGetCorsAndPreflights) {
  Start();
  httplib::Result read = Post("/api/v1/read", {{"Origin", kAllowed}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(read->get_header_value("Access-Control-Allow-Origin"), kAllowed);
  EXPECT_EQ(read->get_header_value("Vary"), "Origin");

  for (bool privateNetwork : {false, true}) {
    httplib::Headers headers = {{"Origin", kAllowed}, {"Access-Control-Request-Method", "POST"}};
    if (privateNetwork) headers.emplace("Access-Control-Request-Private-Network", "true");
    httplib::Result preflight = client_->Options("/api/v1/read", headers);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), kAllowed);
    EXPECT_EQ(preflight->has_header("Access-Control-Allow-Private-Network"), privateNetwork);
  }
  // The own page's origin: served without CORS headers.
  httplib::Result own =
      Post("/api/v1/read", {{"Origin", "http://localhost:" + std::to_string(port_)},
                            {"Host", "localhost:" + std::to_string(port_)}});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_FALSE(own->has_header("Access-Control-Allow-Origin"));
}

TEST_F(ServeApiTest, ASecondReadWhileOneRunsIsBusyNeverConcurrent) {
  Start();
  // Every vendor call takes 40 ms: a read lasts a few hundred.
  Simulator::Instance().SetLatency(40ms);
  int firstStatus = 0;
  std::string firstBody;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", port_);
    httplib::Result first = client.Post("/api/v1/read", "", "text/plain");
    if (first) {
      firstStatus = first->status;
      firstBody = first->body;
    }
  });
  bool reading = false;
  for (int i = 0; i < 300 && !reading; ++i) {
    reading = Status().value("reading", false);
    if (!reading) std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(reading);
  auto asked = std::chrono::steady_clock::now();
  httplib::Result second = Post("/api/v1/read");
  auto answeredAfter = std::chrono::steady_clock::now() - asked;
  reader.join();
  Simulator::Instance().SetLatency(0ms);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 409);
  EXPECT_EQ(ErrorCode(second), "busy");
  EXPECT_LT(answeredAfter, 150ms) << "busy is answered at once, not after the read";
  ASSERT_EQ(firstStatus, 200);
  EXPECT_TRUE(json::parse(firstBody)["result"].get<bool>());
  EXPECT_FALSE(Status()["reading"].get<bool>());
  // Exactly one read reached the reader.
  int reads = 0;
  for (const sdtsim::Call& call : Simulator::Instance().Journal()) {
    reads += call.entry == "SDT_ReadBaseMsg";
  }
  EXPECT_EQ(reads, 1);
}

TEST_F(ServeApiTest, OneCardEventPerPlacementWhileAClientListens) {
  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("default", &card));
  Simulator::Instance().RemoveCard(1001);
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("status", 1, 5s));
  EXPECT_EQ(events.status(), 200);
  EXPECT_TRUE(json::parse(events.Events()[0].data)["initialized"].get<bool>());
  // The watch's first read has found the reader empty before the first card comes.
  ASSERT_TRUE(events.WaitFor("status", 2, 5s));

  for (size_t placement = 1; placement <= 2; ++placement) {
    Simulator::Instance().PlaceCard(1001, card);
    ASSERT_TRUE(events.WaitFor("card", placement, 5s)) << placement;
    // The card stays: many polls read it again, no second event.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.Count("card"), placement);
    Simulator::Instance().RemoveCard(1001);
    ASSERT_TRUE(events.WaitFor("removed", placement, 5s)) << placement;
  }
  std::vector<testsupport::StreamEvent> all = events.Events();
  std::vector<std::string> names;
  for (const auto& event : all) names.push_back(event.name);
  // The first status at once, the second when the watch's first read found no card.
  EXPECT_EQ(names,
            (std::vector<std::string>{"status", "status", "card", "removed", "card", "removed"}));
  EXPECT_EQ(json::parse(all[1].data)["card"], "none");
  json cardDocument = json::parse(all[2].data);
  EXPECT_EQ(cardDocument["fields"][4], "110105199003071239");
  EXPECT_EQ(cardDocument["photo"]["width"], 102);
}

// A quiet stream's keep-alive comes long after its last event, when the write limit counted
// from that event has run out: the comment has the whole limit to go out, and the stream stays.
TEST_F(ServeApiTest, AQuietStreamOutlivesKeepAlivesThatComeAfterTheWriteLimit) {
  ServiceOptions options;
  options.keepAlive = 600ms;
  options.socketTimeout = 250ms;
  Start(options);
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(worker_->SubscriberCount(), 1u) << "the stream was closed";
  EXPECT_EQ(events.Count("status"), 1u);
}

TEST_F(ServeApiTest, ReaderLostAndBackIsReportedAndReinitialised) {
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  std::string sam = Simulator::Instance().SamIdOf(1001);
  Simulator::Instance().DetachReader(1001);
  ASSERT_TRUE(events.WaitFor("status", 2, 5s));
  json lost = json::parse(events.Events().back().data);
  EXPECT_FALSE(lost["initialized"].get<bool>());
  EXPECT_EQ(lost["reason"], "reader-not-found");
  // Why, with what the reader last said: the probe's time-out.
  EXPECT_EQ(lost["lastError"], Say(Text::kReaderDoesNotAnswerSaying,
                                   {"PC接收超时，在规定的时间内未接收到规定长度的数据"}));
  EXPECT_EQ(events.Count("removed"), 1u) << "the card went with the reader";
  EXPECT_EQ(json::parse(events.Events()[events.Events().size() - 2].data)["placement"], 1);
  httplib::Result read = Post("/api/v1/read");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 503);
  EXPECT_EQ(ErrorCode(read), "not_initialized");
  // The refusal says why with the reason the worker had when it refused the read.
  const json refused = json::parse(read->body)["error"];
  EXPECT_EQ(refused.value("reason", ""), "reader-not-found");
  EXPECT_NE(refused.value("message", "").find(lost["lastError"].get<std::string>()),
            std::string::npos);

  // Several attempts fail while it is away, each saying why, although the module asks its
  // question only once; it is initialised again once it is back.
  std::this_thread::sleep_for(300ms);
  httplib::Result status = client_->Get("/api/v1/status");
  ASSERT_TRUE(status);
  const std::string why = json::parse(status->body).value("lastError", "");
  EXPECT_NE(why, Say(Text::kReasonNotInitialised));
  EXPECT_FALSE(why.empty());
  // Said once: the failed attempts while it is away publish nothing.
  EXPECT_EQ(events.Count("status"), 2u);
  // Back on another port, with the card on it: found there, the card told anew.
  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("default", &card));
  Simulator::Instance().AttachReader(1002, sam);
  Simulator::Instance().PlaceCard(1002, card);
  ASSERT_TRUE(events.WaitFor("status", 3, 5s));
  json back = json::parse(events.Events().back().data);
  EXPECT_TRUE(back["initialized"].get<bool>());
  EXPECT_EQ(back["port"], 1002);
  ASSERT_TRUE(events.WaitFor("card", 2, 5s));
  EXPECT_EQ(json::parse(events.Events().back().data)["placement"], 2);
  EXPECT_TRUE(WaitForStatus(true));
  bool idsRise = false;
  EXPECT_EQ(Names(events, &idsRise),
            (std::vector<std::string>{"status", "card", "removed", "status", "status", "card"}));
}

// The worker's failure says which answer a read gets; the answer's words are the service's.
TEST_F(ServeApiTest, TheWorkersFailureCodeChoosesTheReadsAnswer) {
  readTimeout_ = 60ms;
  Start();
  // Every vendor call takes 40 ms: the read outlasts its time, and finishes after its answer.
  Simulator::Instance().SetLatency(40ms);
  struct Case {
    const char* what;
    std::function<void()> before;
    int status;
    const char* code;
    Text text;
  };
  const Case cases[] = {
      {"the read outlasts its time", [] {}, 504, "read_timeout", Text::kServeReadTimeout},
      {"while that read finishes", [] {}, 409, "busy", Text::kServeBusy},
      {"the worker stopped", [this] { worker_->Stop(); }, 503, "stopping", Text::kServeStopping},
  };
  for (const Case& c : cases) {
    c.before();
    httplib::Result read = Post("/api/v1/read");
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->status, c.status) << c.what;
    EXPECT_EQ(ErrorCode(read), c.code) << c.what;
    json body = json::parse(read->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.what;
    EXPECT_EQ(body["error"].value("message", ""), Say(c.text)) << c.what;
  }
  Simulator::Instance().SetLatency(0ms);
}

TEST_F(ServeApiTest, EventClientsAreCapped) {
  ServiceOptions options;
  options.maxEventClients = 2;
  Start(options);
  auto first = std::make_unique<testsupport::EventStreamClient>("127.0.0.1", port_);
  testsupport::EventStreamClient second("127.0.0.1", port_);
  ASSERT_TRUE(first->WaitFor("status", 1, 5s));
  ASSERT_TRUE(second.WaitFor("status", 1, 5s));
  httplib::Result third = client_->Get("/api/v1/events", {{"Accept", "text/event-stream"}});
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 503);
  EXPECT_EQ(ErrorCode(third), "too_many_clients");
  // A listener that goes away frees its place at once: the socket tells, not the next write
  // (the keep-alive is 1 s here).
  first.reset();
  std::this_thread::sleep_for(100ms);
  testsupport::EventStreamClient again("127.0.0.1", port_);
  EXPECT_TRUE(again.WaitFor("status", 1, 300ms)) << again.refusal();
  // The other requests still have threads of their own.
  EXPECT_TRUE(Status()["initialized"].get<bool>());
}

// The names of a listener's events, and whether their ids rise.
std::vector<std::string> Names(const testsupport::EventStreamClient& events, bool* idsRise) {
  std::vector<std::string> names;
  unsigned long long last = 0;
  *idsRise = true;
  for (const auto& event : events.Events()) {
    names.push_back(event.name);
    unsigned long long id = event.id.empty() ? 0 : std::stoull(event.id);
    *idsRise = *idsRise && id > last;
    last = id;
  }
  return names;
}

TEST_F(ServeApiTest, EveryListenerIsToldTheStateWhenItConnects) {
  Start();
  auto first = std::make_unique<testsupport::EventStreamClient>("127.0.0.1", port_);
  ASSERT_TRUE(first->WaitFor("card", 1, 5s));
  // A second tab: the card lying there, at once, without waiting for a change.
  auto asked = std::chrono::steady_clock::now();
  testsupport::EventStreamClient second("127.0.0.1", port_);
  ASSERT_TRUE(second.WaitFor("card", 1, 1s));
  EXPECT_LT(second.Events().back().arrived - asked, 500ms);
  bool idsRise = false;
  EXPECT_EQ(Names(second, &idsRise), (std::vector<std::string>{"status", "card"}));
  EXPECT_TRUE(idsRise);
  EXPECT_EQ(json::parse(second.Events()[0].data)["card"], "present");
  EXPECT_EQ(json::parse(second.Events()[1].data)["fields"][4], "110105199003071239");
  // The same placement as the first listener was told: a reconnect, not a swap.
  EXPECT_EQ(json::parse(second.Events()[0].data)["placement"], 1);
  EXPECT_EQ(json::parse(second.Events()[1].data)["placement"],
            json::parse(first->Events().back().data)["placement"]);
  // A reload: the old stream goes, a new one comes; it is told the same.
  first.reset();
  testsupport::EventStreamClient reloaded("127.0.0.1", port_);
  ASSERT_TRUE(reloaded.WaitFor("card", 1, 1s));
  // The first listener's card was not announced again to those that had it.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(second.Count("card"), 1u);
}

TEST_F(ServeApiTest, ASwapIsANewCardAndAFailedReadOfACardThatStaysIsNoRemoval) {
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  // A probe that cannot tell reads; that read fails with the card still there: tried again,
  // the same card, no event.
  Simulator::Instance().ScriptResult("SDT_SelectIDCard", 129, 1);
  Simulator::Instance().ScriptResult("SDT_ReadBaseMsg", 65, 1);
  std::this_thread::sleep_for(300ms);
  int reads = 0;
  for (const sdtsim::Call& call : Simulator::Instance().Journal()) {
    if (call.entry == "SDT_ReadBaseMsg") ++reads;
  }
  // The first read; the failed one and its second try; one at the next poll, whose probe
  // learns the chip again that the failed probe could not give.
  EXPECT_EQ(reads, 4);
  // Another card in place of the first between two polls, without an empty poll between.
  sdtsim::Card other;
  ASSERT_TRUE(sdtsim::SampleCard("no-additional", &other));
  Simulator::Instance().PlaceCard(1001, other);
  ASSERT_TRUE(events.WaitFor("card", 2, 5s));
  std::this_thread::sleep_for(200ms);
  bool idsRise = false;
  EXPECT_EQ(Names(events, &idsRise), (std::vector<std::string>{"status", "card", "card"}));
  EXPECT_TRUE(idsRise);
  EXPECT_EQ(json::parse(events.Events()[2].data)["fields"][4], "110108198506122469");
  EXPECT_EQ(json::parse(events.Events()[1].data)["placement"], 1);
  EXPECT_EQ(json::parse(events.Events()[2].data)["placement"], 2);
}

// A card that lies still is only probed: each poll finds and selects, nothing is read or
// filed again, and the photo keeps its file.
TEST_F(ServeApiTest, ACardThatLiesStillIsOnlyProbed) {
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  std::this_thread::sleep_for(60ms);
  const auto filed =
      std::filesystem::last_write_time(scratch_.path() + "/img/P110105199003071239.bmp");
  Simulator::Instance().ClearJournal();
  std::this_thread::sleep_for(400ms);
  std::map<std::string, int> calls;
  for (const sdtsim::Call& call : Simulator::Instance().Journal()) ++calls[call.entry];
  EXPECT_GE(calls["SDT_StartFindIDCard"], 8) << "polls every 20 ms";
  EXPECT_EQ(calls["SDT_SelectIDCard"], calls["SDT_StartFindIDCard"]);
  EXPECT_EQ(calls.size(), 2u) << "nothing but the probe's two calls";
  EXPECT_EQ(std::filesystem::last_write_time(scratch_.path() + "/img/P110105199003071239.bmp"),
            filed);
  EXPECT_EQ(events.Count("card"), 1u);
}

// Another name on the same ID number, with the same photo: another card (it is another chip),
// read at once and told as a new placement.
TEST_F(ServeApiTest, ANameOnlyChangeIsANewCard) {
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  sdtsim::Holder holder;
  ASSERT_TRUE(sdtsim::SampleHolder("default", &holder));
  sdtsim::Card first;
  ASSERT_TRUE(sdtsim::SampleCard("default", &first));
  holder.name = "陈思源";
  sdtsim::Card renamed = sdtsim::MakeIdentityCard(holder, 0, {1, 1, 2, 3, 5, 8, 13, 21});
  renamed.photo = first.photo;
  Simulator::Instance().PlaceCard(1001, renamed);
  ASSERT_TRUE(events.WaitFor("card", 2, 5s));
  json told = json::parse(events.Events().back().data);
  EXPECT_EQ(told["fields"][0], "陈思源");
  EXPECT_EQ(told["fields"][4], "110105199003071239");
  EXPECT_EQ(told["placement"], 2);
}

TEST_F(ServeApiTest, ARefusedCardIsAnEventWithItsReason) {
  sdtsim::Card refused;
  ASSERT_TRUE(sdtsim::SampleCard("foreign-2023", &refused));
  Simulator::Instance().PlaceCard(1001, refused);
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("refused", 1, 5s));
  json event = json::parse(events.Events().back().data);
  EXPECT_EQ(event["reason"], "card-type-unsupported");
  EXPECT_FALSE(event["message"].get<std::string>().empty());
  // It stays: no second event; a newcomer is told.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(events.Count("refused"), 1u);
  testsupport::EventStreamClient newcomer("127.0.0.1", port_);
  ASSERT_TRUE(newcomer.WaitFor("refused", 1, 1s));
  EXPECT_EQ(json::parse(newcomer.Events()[0].data)["card"], "refused");
  Simulator::Instance().RemoveCard(1001);
  EXPECT_TRUE(events.WaitFor("removed", 1, 5s));
}

// Every answer and event, as the service gives them, is what docs/openapi.json declares: each
// field named there and none else, of its type and its values.
TEST_F(ServeApiTest, AnswersAndEventsAreThoseOfTheOpenApiDocument) {
  const testsupport::OpenApiDocument api(CARDLINK_OPENAPI);
  ASSERT_TRUE(api.loaded());
  sdtsim::Card card;
  ASSERT_TRUE(sdtsim::SampleCard("default", &card));
  Simulator::Instance().RemoveCard(1001);
  Start();
  testsupport::EventStreamClient events("127.0.0.1", port_);
  ASSERT_TRUE(events.WaitFor("status", 2, 5s));
  Simulator::Instance().PlaceCard(1001, card);
  ASSERT_TRUE(events.WaitFor("card", 1, 5s));
  Simulator::Instance().RemoveCard(1001);
  ASSERT_TRUE(events.WaitFor("removed", 1, 5s));
  sdtsim::Card refused;
  ASSERT_TRUE(sdtsim::SampleCard("foreign-2023", &refused));
  Simulator::Instance().PlaceCard(1001, refused);
  ASSERT_TRUE(events.WaitFor("refused", 1, 5s));
  Simulator::Instance().PlaceCard(1001, card);
  ASSERT_TRUE(events.WaitFor("card", 2, 5s));

  struct Asked {
    const char* method;
    const char* path;  // the document's path
    const char* target;
    int status;
  };
  const Asked asked[] = {
      {"get", "/api/v1/status", "/api/v1/status", 200},
      {"post", "/api/v1/read", "/api/v1/read", 200},
      {"post", "/api/v1/read", "/api/v1/read?type=x", 400},
      {"get", "/api/v1/read", "/api/v1/read", 405},
  };
  for (const Asked& request : asked) {
    SCOPED_TRACE(std::string(request.method) + " " + request.target);
    httplib::Result result =
        std::string(request.method) == "get" ? client_->Get(request.target) : Post(request.target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, request.status) << result->body;
    // A method the path does not take answers with the document's Error.
    json schema = api.AnswerSchema(request.path, request.method, result->status);
    if (schema.is_null() && result->status == 405) schema = api.Component("Error");
    ASSERT_FALSE(schema.is_null()) << result->status << " is not in the document";
    EXPECT_EQ(api.Mismatches(schema, json::parse(result->body)), std::vector<std::string>())
        << result->body;
  }
  // After the card was taken off: a read that finds none.
  Simulator::Instance().RemoveCard(1001);
  httplib::Result none = Post("/api/v1/read");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 200) << none->body;
  EXPECT_EQ(api.Mismatches(api.AnswerSchema("/api/v1/read", "post", 200), json::parse(none->body)),
            std::vector<std::string>());
  httplib::Result missing = client_->Get("/api/v1/none");
  ASSERT_TRUE(missing);
  EXPECT_EQ(api.Mismatches(api.Component("Error"), json::parse(missing->body)),
            std::vector<std::string>());

  for (const testsupport::StreamEvent& event : events.Events()) {
    SCOPED_TRACE(event.name);
    EXPECT_EQ(
        api.Mismatches(api.EventSchema("/api/v1/events", event.name), json::parse(event.data)),
        std::vector<std::string>())
        << event.data;
  }

  // A field renamed in an answer is found on both sides.
  json status = Status();
  status["deviceID"] = status["deviceId"];
  status.erase("deviceId");
  EXPECT_EQ(api.Mismatches(api.Component("Status"), status),
            (std::vector<std::string>{"$: lacks \"deviceId\"", "$.deviceID: not in the document"}));
}

}  // namespace
}  // namespace cardlink
