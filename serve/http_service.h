// HttpService: the HTTP side of the web service, on the service's own front end (HttpServer).
// It judges every request with the AccessPolicy before routing it and answers:
//
//   GET  /                 the service's own page (page.js, page.css beside it)
//   GET  /api/v1/status    the reader's status document
//   POST /api/v1/read      one read (?type=N, ?readSn=N): the read document with its photo
//   GET  /api/v1/events    Server-Sent Events (only with Accept: text/event-stream): the state
//                          at once ("status", then the card's "card" or "refused"), then
//                          "card", "refused", "removed" and "status" as the reader thread
//                          publishes them, each with an id
//
// Errors are {"error": {"code", "message"}} with a fitting status (see the API table of
// docs/serve.md). What the reader side says goes out naming no path of the machine
// (serve/page_paths.h). It never calls the reader itself: reads go to the ReaderWorker, which runs
// them one at a time. Requests are bounded by the front end (header lines by count and size,
// bodies, the time to send them, connections), and event clients are capped. The log gets one line
// per request: method, path, status, origin; never card data.
#ifndef CARDLINK_SERVE_HTTP_SERVICE_H_
#define CARDLINK_SERVE_HTTP_SERVICE_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serve/access_policy.h"
#include "serve/page_paths.h"
#include "serve/reader_worker.h"
#include "session/status.h"

namespace cardlink {

class HttpServer;
struct HttpRequest;
struct HttpResponse;

struct ServiceOptions {
  std::string address = "127.0.0.1";  // numeric IPv4 address to listen on
  int port = 18089;                   // 0: any free port (BoundPort() tells)
  bool remote = false;                // `address` is not loopback: accept it in Host too
  std::vector<std::string> allowedOrigins;
  size_t maxEventClients = 8;
  std::chrono::milliseconds keepAlive{10000};     // comment line on an idle event stream
  std::chrono::milliseconds socketTimeout{5000};  // to send a request, or to take an answer
  size_t maxConnections = 64;                     // open connections, event streams included
  // The folders and files that answers and events name by what they are, or relative to the
  // working folder (serve/page_paths.h); any other absolute path is named as one. The log
  // keeps the full paths.
  std::vector<KnownPath> knownPaths;
  std::function<void(const std::string&)> log;
  // Told of each read whose outcome goes to a page: a read's document and the page's origin
  // (empty: the request had none), and each card announced on an event stream.
  std::function<void(const std::string& origin, const nlohmann::ordered_json& document)> audit;
};

class HttpService {
 public:
  HttpService(ReaderWorker* worker, ServiceOptions options);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds the listening socket. Fails with the front end's code (kInUse: the port is taken,
  // kInvalidArgument: no numeric IPv4 address, kNotReady: no wake-up channel, kIoError) and
  // the words for the operator.
  Status Bind();
  int BoundPort() const { return port_; }
  // Serves until Stop().
  void Run();
  // Ends Run() at once: every connection and event stream closes. Any thread. A read still
  // waited for is answered when the worker stops; the destructor waits for it.
  void Stop();

 private:
  void Handle(const HttpRequest& request, HttpResponse* response);
  void Route(const HttpRequest& request, HttpResponse* response);
  void Read(const HttpRequest& request, HttpResponse* response);
  void Events(const HttpRequest& request, HttpResponse* response);
  void Log(const std::string& line) const;

  ReaderWorker* worker_;
  ServiceOptions options_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> eventClients_{0};
  std::unique_ptr<AccessPolicy> policy_;
  PagePaths paths_;
  // Last: its handler threads end before the members above go.
  std::unique_ptr<HttpServer> server_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_HTTP_SERVICE_H_
