// The HTTP side of the web service.
#include "serve/http_service.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "serve/access_policy.h"
#include "serve/page.h"

namespace cardlink {
namespace {

using json = nlohmann::ordered_json;

// Events a slow client may have waiting before it is dropped.
constexpr size_t kMaxQueuedEvents = 64;

std::string Dump(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendError(httplib::Response& res, int status, const std::string& code,
               const std::string& message) {
  res.status = status;
  res.set_content(Dump({{"error", {{"code", code}, {"message", message}}}}), "application/json");
}

void SendJson(httplib::Response& res, const json& document) {
  res.status = 200;
  res.set_content(Dump(document), "application/json");
}

// A query value as a whole decimal number in [low, high].
bool IntegerParameter(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 6) return false;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int number = std::stoi(text);
  if (number < low || number > high) return false;
  *value = number;
  return true;
}

// The path of a request as the log shows it: printable ASCII, at most 120 characters.
std::string LoggedPath(const std::string& path) {
  std::string shown;
  for (char c : path.substr(0, 120)) shown += c >= 0x20 && c < 0x7f ? c : '?';
  return shown;
}

}  // namespace

// One listener of the event stream: what the reader thread published and the stream has not
// sent yet.
struct EventClient {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> queue;
  bool closed = false;
  int subscription = 0;

  void Push(std::string text) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (closed) return;
      if (queue.size() >= kMaxQueuedEvents) {
        closed = true;  // too slow: the stream ends; EventSource reconnects
      } else {
        queue.push_back(std::move(text));
      }
    }
    ready.notify_all();
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      closed = true;
    }
    ready.notify_all();
  }
};

// The streams that are open, so that Stop() can end them.
struct EventHub {
  std::mutex mutex;
  std::set<std::shared_ptr<EventClient>> clients;
};

HttpService::HttpService(ReaderWorker* worker, ServiceOptions options)
    : worker_(worker),
      options_(std::move(options)),
      hub_(std::make_shared<EventHub>()),
      server_(std::make_unique<httplib::Server>()) {}

HttpService::~HttpService() { Stop(); }

void HttpService::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

bool HttpService::Bind(std::string* error) {
  // Socket settings first: the listening socket takes them when it is made.
  // A thread for every event client, and some for the other requests.
  size_t threads = options_.maxEventClients + 4;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Answers and events go out as they are written: without it, a response written in pieces
  // waits for the client's delayed acknowledgement (some 40 ms a request).
  server_->set_tcp_nodelay(true);
  server_->set_payload_max_length(kMaxRequestBody);
  server_->set_read_timeout(options_.socketTimeout.count(), 0);
  server_->set_write_timeout(options_.socketTimeout.count(), 0);
  server_->set_keep_alive_timeout(options_.socketTimeout.count());
  server_->set_keep_alive_max_count(20);

  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.address);
    if (port_ <= 0) port_ = 0;
  } else if (server_->bind_to_port(options_.address, options_.port)) {
    port_ = options_.port;
  }
  if (port_ == 0) {
    *error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port);
    return false;
  }
  Route();
  return true;
}

bool HttpService::Run() {
  // Stop() may come before the library has begun to listen, when its own stop would be lost:
  // running_ tells Stop() to wait for the listening, stopping_ tells Run() not to begin.
  running_ = true;
  bool ok = stopping_ || server_->listen_after_bind();
  running_ = false;
  return ok;
}

void HttpService::Stop() {
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard<std::mutex> lock(hub_->mutex);
    for (const auto& client : hub_->clients) client->Close();
  }
  for (int i = 0; i < 1000 && running_ && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  server_->stop();
}

void HttpService::Route() {
  httplib::Server& server = *server_;
  std::vector<std::string> hosts;
  std::string port = std::to_string(port_);
  hosts.push_back(options_.address + ":" + port);
  if (!options_.remote) hosts.push_back("localhost:" + port);
  auto policy = std::make_shared<AccessPolicy>(hosts, options_.allowedOrigins);

  server.set_pre_routing_handler([policy](const httplib::Request& req, httplib::Response& res) {
    RequestFacts facts;
    facts.method = req.method;
    facts.hasHost = req.has_header("Host");
    facts.host = req.get_header_value("Host");
    facts.hasOrigin = req.has_header("Origin");
    facts.origin = req.get_header_value("Origin");
    facts.fetchSite = req.get_header_value("Sec-Fetch-Site");
    facts.requestPrivateNetwork = req.get_header_value("Access-Control-Request-Private-Network");
    AccessVerdict verdict = policy->Judge(facts);
    for (const auto& header : verdict.headers) res.set_header(header.first, header.second);
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!verdict.allowed) {
      SendError(res, verdict.status, verdict.code, verdict.message);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (verdict.preflight) {
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library answers some requests (a request line too long) before they are judged.
    if (!res.has_header("Vary")) res.set_header("Vary", "Origin");
    if (!res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
    if (!res.body.empty()) return;
    switch (res.status) {
      case 404:
        SendError(res, 404, "not_found", "no such resource");
        break;
      case 413:
        SendError(res, 413, "request_too_large", "the request body is too large");
        break;
      case 414:
        SendError(res, 414, "uri_too_long", "the request line is too long");
        break;
      default:
        SendError(res, res.status, "bad_request", "the request is not understood");
    }
  });

  server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    std::string line = req.method + " " + LoggedPath(req.path) + " " + std::to_string(res.status);
    if (req.has_header("Origin")) line += " origin " + LoggedPath(req.get_header_value("Origin"));
    Log(line);
  });

  auto page = [](const char* content, const char* type) {
    return [content, type](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; script-src 'self'; style-src 'self'; "
                     "connect-src 'self'; img-src data:; frame-ancestors 'none'; "
                     "base-uri 'none'; form-action 'none'");
      res.set_header("X-Frame-Options", "DENY");
      res.set_header("Referrer-Policy", "no-referrer");
      res.set_content(content, type);
    };
  };
  server.Get("/", page(PageHtml(), "text/html; charset=utf-8"));
  server.Get("/page.js", page(PageScript(), "text/javascript; charset=utf-8"));
  server.Get("/page.css", page(PageStyle(), "text/css; charset=utf-8"));

  server.Get("/api/v1/status", [this](const httplib::Request&, httplib::Response& res) {
    SendJson(res, StatusJson(worker_->Status()));
  });

  server.Post("/api/v1/read", [this](const httplib::Request& req, httplib::Response& res) {
    int type = 1;
    int readSN = 0;
    for (const auto& param : req.params) {
      bool ok = param.first == "type"     ? IntegerParameter(param.second, 0, 99, &type)
                : param.first == "readSn" ? IntegerParameter(param.second, 0, 99, &readSN)
                                          : false;
      if (!ok) {
        SendError(res, 400, "bad_parameter",
                  "parameters are type=N and readSn=N, whole numbers from 0 to 99");
        return;
      }
    }
    ReadReply reply = worker_->Read(type, readSN);
    switch (reply.error) {
      case ReadError::kNone:
        SendJson(res, reply.document);
        break;
      case ReadError::kBusy:
        SendError(res, 409, "busy", "a read is in progress; try again when it has ended");
        break;
      case ReadError::kNotInitialized:
        SendError(res, 503, "not_initialized",
                  "the reader is not initialised: " + worker_->Status().lastError);
        break;
      case ReadError::kTimedOut:
        SendError(res, 504, "read_timeout", "the read did not end in time");
        break;
      case ReadError::kStopped:
        SendError(res, 503, "stopping", "the service is stopping");
        break;
    }
  });

  ServeEvents(server);

  // The right paths with the wrong methods.
  auto wrongMethod = [](const char* allow) {
    return [allow](const httplib::Request&, httplib::Response& res) {
      res.set_header("Allow", allow);
      SendError(res, 405, "method_not_allowed", std::string("use ") + allow);
    };
  };
  server.Post("/api/v1/status", wrongMethod("GET"));
  server.Post("/api/v1/events", wrongMethod("GET"));
  server.Get("/api/v1/read", wrongMethod("POST"));
  for (const char* path : {"/api/v1/status", "/api/v1/events", "/api/v1/read"}) {
    server.Put(path, wrongMethod(std::string(path) == "/api/v1/read" ? "POST" : "GET"));
    server.Delete(path, wrongMethod(std::string(path) == "/api/v1/read" ? "POST" : "GET"));
  }
}

void HttpService::ServeEvents(httplib::Server& server) {
  server.Get("/api/v1/events", [this](const httplib::Request&, httplib::Response& res) {
    if (stopping_) {
      SendError(res, 503, "stopping", "the service is stopping");
      return;
    }
    if (eventClients_.fetch_add(1) >= options_.maxEventClients) {
      eventClients_.fetch_sub(1);
      SendError(res, 503, "too_many_clients",
                "the event stream has as many listeners as it takes; close one");
      return;
    }
    auto client = std::make_shared<EventClient>();
    {
      std::lock_guard<std::mutex> lock(hub_->mutex);
      hub_->clients.insert(client);
    }
    client->Push("retry: 2000\n\nevent: status\ndata: " + Dump(StatusJson(worker_->Status())) +
                 "\n\n");
    client->subscription =
        worker_->Subscribe([client](const std::string& event, const std::string& data) {
          client->Push("event: " + event + "\ndata: " + data + "\n\n");
        });
    std::shared_ptr<EventHub> hub = hub_;
    std::chrono::seconds keepAlive = options_.keepAlive;
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [client, keepAlive](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> lock(client->mutex);
          client->ready.wait_for(lock, keepAlive,
                                 [&] { return client->closed || !client->queue.empty(); });
          if (client->closed) return false;
          std::string text;
          while (!client->queue.empty()) {
            text += client->queue.front();
            client->queue.pop_front();
          }
          lock.unlock();
          if (text.empty()) text = ": keep-alive\n\n";
          return sink.write(text.data(), text.size());
        },
        [this, client, hub](bool) {
          worker_->Unsubscribe(client->subscription);
          client->Close();
          {
            std::lock_guard<std::mutex> lock(hub->mutex);
            hub->clients.erase(client);
          }
          eventClients_.fetch_sub(1);
        });
  });
}

}  // namespace cardlink
