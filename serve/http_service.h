// HttpService: the HTTP side of the web service, on cpp-httplib. It judges every request with
// the AccessPolicy before routing it and answers:
//
//   GET  /                 the service's own page (page.js, page.css beside it)
//   GET  /api/v1/status    the reader's status document
//   POST /api/v1/read      one read (?type=N, ?readSn=N): the read document with its photo
//   GET  /api/v1/events    Server-Sent Events: "status" at once, then "card", "removed" and
//                          "status" as the reader thread publishes them
//
// Errors are {"error": {"code", "message"}} with a fitting status (see README's API table).
// It never calls the reader itself: reads go to the ReaderWorker, which runs them one at a
// time. Requests are bounded (URI and header lines by the library, bodies by
// kMaxRequestBody), sockets time out, and event clients are capped; the thread pool holds a
// thread for each event client and a few for everything else. The log gets one line per
// request: method, path, status, origin; never card data.
#ifndef CARDLINK_SERVE_HTTP_SERVICE_H_
#define CARDLINK_SERVE_HTTP_SERVICE_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serve/reader_worker.h"

namespace httplib {
class Server;
}

namespace cardlink {

struct EventHub;

constexpr size_t kMaxRequestBody = 1024;

struct ServiceOptions {
  std::string address = "127.0.0.1";  // numeric IPv4 address to listen on
  int port = 18089;                   // 0: any free port (BoundPort() tells)
  bool remote = false;                // `address` is not loopback: accept it in Host too
  std::vector<std::string> allowedOrigins;
  size_t maxEventClients = 8;
  std::chrono::seconds keepAlive{10};  // comment line on an idle event stream
  std::chrono::seconds socketTimeout{5};
  std::function<void(const std::string&)> log;
};

class HttpService {
 public:
  HttpService(ReaderWorker* worker, ServiceOptions options);
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Binds the listening socket. False with the reason in *error.
  bool Bind(std::string* error);
  int BoundPort() const { return port_; }
  // Serves until Stop(); returns false when serving failed.
  bool Run();
  // Ends Run(): event streams close, the listening socket closes. Any thread.
  void Stop();

 private:
  void Route();
  void ServeEvents(httplib::Server& server);
  void Log(const std::string& line) const;

  ReaderWorker* worker_;
  ServiceOptions options_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::atomic<size_t> eventClients_{0};
  std::shared_ptr<EventHub> hub_;
  // Last: its threads end, and the event streams release what they hold, before the members
  // above go.
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_HTTP_SERVICE_H_
