// The HTTP side of the web service.
#include "serve/http_service.h"

#include "serve/http_server.h"
#include "serve/page.h"
#include "session/texts.h"
#include "session/whole_number.h"

namespace cardlink {
namespace {

using json = nlohmann::ordered_json;

// With indent -1 the text is a single line, which an event's one "data:" line relies on. The
// replace handler puts U+FFFD where a string is not valid UTF-8; the default handler would throw
// and turn the answer into a 500.
std::string Dump(const json& document) {
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Gives {"error":{"code":...,"message":...}}, with "reason" only when there is one. Headers
// already on the answer stay, so callers may add theirs (Allow, the access policy's) first.
void SendError(HttpResponse* res, int status, const std::string& code, const std::string& message,
               const std::string& reason = "") {
  res->status = status;
  json error = {{"code", code}, {"message", message}};
  if (!reason.empty()) error["reason"] = reason;
  res->contentType = "application/json";
  res->body = Dump({{"error", error}});
}

void SendJson(HttpResponse* res, const json& document) {
  res->status = 200;
  res->contentType = "application/json";
  res->body = Dump(document);
}

// What every answer carries.
void CommonHeaders(HttpResponse* res) {
  res->headers.emplace_back("Cache-Control", "no-store");
  res->headers.emplace_back("X-Content-Type-Options", "nosniff");
}

// A query value as a whole number in `range`.
bool IntegerParameter(const std::string& text, WholeNumberRange range, int* value) {
  long long number = 0;
  // `value` is written only on success, so the caller's default survives a bad text. The cast
  // below relies on `range` lying within int.
  if (!ParseWholeNumber(text, range, &number)) return false;
  *value = static_cast<int>(number);
  return true;
}

// The path of a request as the log shows it: printable ASCII, at most 120 characters.
std::string LoggedPath(const std::string& path) {
  std::string shown;
  // Whether char is signed or not, a byte from 0x80 up fails one of the two comparisons and
  // becomes '?'. So does a line break, which keeps one request to one log line.
  for (char c : path.substr(0, 120)) shown += c >= 0x20 && c < 0x7f ? c : '?';
  return shown;
}

// The policy lets the page load scripts and styles from this server only, and images only as data:
// URLs. Inline script or style in the HTML would not run, so new page code belongs in the served
// script and style files.
void Page(const std::string& content, const char* type, HttpResponse* res) {
  res->headers.emplace_back("Content-Security-Policy",
                            "default-src 'none'; script-src 'self'; style-src 'self'; "
                            "connect-src 'self'; img-src data:; frame-ancestors 'none'; "
                            "base-uri 'none'; form-action 'none'");
  res->headers.emplace_back("X-Frame-Options", "DENY");
  res->headers.emplace_back("Referrer-Policy", "no-referrer");
  res->contentType = type;
  res->body = content;
}

// The words of the answers the front end makes itself, by their code.
Text RefusalText(const std::string& code) {
  struct Words {
    const char* code;
    Text text;
  };
  static constexpr Words kWords[] = {
      {"request_too_large", Text::kServeTooLarge},
      {"uri_too_long", Text::kServeUriTooLong},
      {"headers_too_large", Text::kServeHeadersTooLarge},
      {"request_timeout", Text::kServeRequestTimeout},
      {"internal_error", Text::kServeInternalError},
  };
  for (const Words& words : kWords) {
    if (code == words.code) return words.text;
  }
  // "bad_request" has no row of its own and gets its words here, as would a code added to the
  // front end without a row above.
  return Text::kServeBadRequest;
}

// The log's line for what the front end tells. The parser's detail is in the words of HTTP.
std::string EventLine(const ServerEvent& event) {
  const Refusal& refusal = event.refusal;
  switch (event.kind) {
    // A request the parser refuses gives two log lines: this one with the detail, then the
    // kRefused one with the status and code.
    case ServerEvent::Kind::kUnparsable:
      return Say(Text::kLogRequestRefused, {refusal.detail});
    case ServerEvent::Kind::kRefused:
      return Say(Text::kLogRefused, {std::to_string(refusal.status), refusal.code});
    case ServerEvent::Kind::kHandlerFailed:
      return Say(Text::kLogHandlerFailed, {refusal.detail});
    case ServerEvent::Kind::kStreamOverflow:
      break;
  }
  return Say(Text::kLogStreamClosed);
}

// The answer to a read the worker could not make, by the code of its status.
struct ReadFailure {
  StatusCode worker;
  int status;
  const char* code;
  Text text;
};
constexpr ReadFailure kReadFailures[] = {
    {StatusCode::kInUse, 409, "busy", Text::kServeBusy},
    {StatusCode::kNotReady, 503, "not_initialized", Text::kServeNotInitialised},
    {StatusCode::kTimedOut, 504, "read_timeout", Text::kServeReadTimeout},
    {StatusCode::kStopped, 503, "stopping", Text::kServeStopping},
};
// The fallback for a status without a row, so its `worker` field is not compared. The worker's own
// message does not reach the client in this case.
constexpr ReadFailure kReadFailedOtherwise = {StatusCode::kInternal, 500, "internal_error",
                                              Text::kServeInternalError};

const ReadFailure& ReadFailureAnswer(StatusCode worker) {
  for (const ReadFailure& failure : kReadFailures) {
    if (failure.worker == worker) return failure;
  }
  return kReadFailedOtherwise;
}

// The methods each path takes.
struct Resource {
  const char* path;
  const char* method;
};
// A path added here needs its branch in Route too: the last else there takes whatever passed this
// table and has no branch, and would open an event stream for it.
constexpr Resource kResources[] = {
    {"/", "GET"},
    {"/page.js", "GET"},
    {"/page.css", "GET"},
    {"/api/v1/status", "GET"},
    {"/api/v1/read", "POST"},
    {"/api/v1/events", "GET"},
};

}  // namespace

// `options` is moved from first, so the rest reads options_. That needs options_ to be declared
// before paths_ in the class, as members are initialised in the order of their declaration.
HttpService::HttpService(ReaderWorker* worker, ServiceOptions options)
    : worker_(worker),
      options_(std::move(options)),
      paths_(
          options_.knownPaths,
          [](const std::string& folder, const std::string& inside) {
            return Say(Text::kPathInFolder, {folder, inside});
          },
          Say(Text::kPathElsewhere)) {
  ServerLimits limits;
  limits.requestTime = options_.socketTimeout;
  limits.idleTime = options_.socketTimeout;
  limits.writeTime = options_.socketTimeout;
  limits.streamKeepAlive = options_.keepAlive;
  // Event streams do not make way for newcomers, so at least 8 places are kept beyond them: with
  // 64 connections and 60 event clients allowed the cap becomes 68, with 16 event clients it stays
  // 64.
  limits.maxConnections = std::max(options_.maxConnections, options_.maxEventClients + 8);
  ServerHooks hooks;
  hooks.handle = [this](const HttpRequest& request, HttpResponse* response) {
    Handle(request, response);
  };
  // These answers do not pass through Handle, so the headers it would add are added here. No
  // access verdict stands behind them.
  hooks.refuse = [](const Refusal& refusal) {
    HttpResponse response;
    response.headers.emplace_back("Vary", "Origin");
    CommonHeaders(&response);
    SendError(&response, refusal.status, refusal.code, Say(RefusalText(refusal.code)));
    return response;
  };
  // This runs on the server's thread or a handler's, and Handle logs from the handler threads, so
  // options_.log must bear calls from several threads at once.
  hooks.tell = [this](const ServerEvent& event) { Log(EventLine(event)); };
  server_ = std::make_unique<HttpServer>(limits, std::move(hooks));
}

HttpService::~HttpService() { Stop(); }

void HttpService::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

// Must succeed before Run: Handle uses policy_ without a check, and it is made only here, once the
// real port is known.
Status HttpService::Bind() {
  const Status listening = server_->Listen(options_.address, options_.port);
  if (!listening.ok()) {
    // The system's own words when a socket call failed; ours for what the service found.
    const StatusCode code = listening.code();
    const std::string reason = code == StatusCode::kInUse             ? Say(Text::kServePortInUse)
                               : code == StatusCode::kInvalidArgument ? Say(Text::kServeNotIpv4)
                               : code == StatusCode::kNotReady        ? Say(Text::kServeNoWakeUp)
                                                                      : listening.message();
    return Status::Error(listening.code(),
                         Say(Text::kServeCannotListen,
                             {options_.address + ":" + std::to_string(options_.port), reason}));
  }
  // The port asked for may be 0, for which the system picks a free one. The hosts below need the
  // one it picked.
  port_ = server_->port();
  std::vector<std::string> hosts;
  std::string port = std::to_string(port_);
  hosts.push_back(options_.address + ":" + port);
  if (!options_.remote) hosts.push_back("localhost:" + port);
  if (port_ == 80) {
    // Browsers leave the scheme's own port out of Host and Origin.
    hosts.push_back(options_.address);
    if (!options_.remote) hosts.push_back("localhost");
  }
  policy_ = std::make_unique<AccessPolicy>(hosts, options_.allowedOrigins);
  return Status::Ok();
}

void HttpService::Run() { server_->Run(); }

void HttpService::Stop() {
  // Set before the server is stopped, so that an event request still in a handler from here on is
  // answered 503 and does not subscribe.
  stopping_ = true;
  server_->Stop();
}

// Runs on a handler thread, several requests at a time. Access is judged before the path is looked
// at, so a refused caller does not learn which paths exist. If anything here throws, the line at
// the end is not logged; the front end tells of the failure through its hook.
void HttpService::Handle(const HttpRequest& req, HttpResponse* res) {
  RequestFacts facts;
  facts.method = req.method;
  facts.hasHost = req.HasHeader("Host");
  facts.host = req.Header("Host");
  facts.hasOrigin = req.HasHeader("Origin");
  facts.origin = req.Header("Origin");
  facts.fetchSite = req.Header("Sec-Fetch-Site");
  facts.requestPrivateNetwork = req.Header("Access-Control-Request-Private-Network");
  AccessVerdict verdict = policy_->Judge(facts);
  // Added before the verdict is acted on, so refusals and preflight answers carry them as well.
  for (const auto& header : verdict.headers) res->headers.push_back(header);
  CommonHeaders(res);
  if (!verdict.allowed) {
    SendError(res, verdict.status, verdict.code, verdict.message);
  } else if (verdict.preflight) {
    res->status = 204;
  } else {
    Route(req, res);
  }
  // For example "GET /api/v1/status 200". An event stream is logged when it opens, not when it
  // ends.
  std::string line = req.method + " " + LoggedPath(req.path) + " " + std::to_string(res->status);
  if (facts.hasOrigin) line += " origin " + LoggedPath(facts.origin);
  Log(line);
}

void HttpService::Route(const HttpRequest& req, HttpResponse* res) {
  const Resource* resource = nullptr;
  for (const Resource& candidate : kResources) {
    if (req.path == candidate.path) resource = &candidate;
  }
  if (resource == nullptr) {
    SendError(res, 404, "not_found", Say(Text::kServeNotFound));
    return;
  }
  // HEAD is GET without the body (the front end leaves it out).
  const std::string method = req.method == "HEAD" ? "GET" : req.method;
  // HEAD counts as GET, so HEAD on /api/v1/read, which takes POST, gets 405 with "Allow: POST".
  if (method != resource->method) {
    res->headers.emplace_back(
        "Allow", std::string(resource->method) == "GET" ? "GET, HEAD" : resource->method);
    SendError(res, 405, "method_not_allowed",
              Say(Text::kServeMethodNotAllowed, {resource->method}));
    return;
  }
  if (req.path == "/") {
    Page(PageHtml(), "text/html; charset=utf-8", res);
  } else if (req.path == "/page.js") {
    Page(PageScript(), "text/javascript; charset=utf-8", res);
  } else if (req.path == "/page.css") {
    Page(PageStyle(), "text/css; charset=utf-8", res);
  } else if (req.path == "/api/v1/status") {
    json status = StatusJson(worker_->Status());
    paths_.Document(&status);
    SendJson(res, status);
  } else if (req.path == "/api/v1/read") {
    Read(req, res);
  } else {
    Events(req, res);
  }
}

// Without parameters it reads type 1 with readSN 0. An unknown name is refused like a bad value,
// and of a repeated parameter the last value counts, though each must be valid. The handler thread
// is held until the worker replies.
void HttpService::Read(const HttpRequest& req, HttpResponse* res) {
  int type = 1;
  int readSN = 0;
  for (const auto& param : req.params) {
    bool ok = param.first == "type"     ? IntegerParameter(param.second, kCardTypeRange, &type)
              : param.first == "readSn" ? IntegerParameter(param.second, kReadSnRange, &readSN)
                                        : false;
    if (!ok) {
      SendError(
          res, 400, "bad_parameter",
          Say(Text::kServeBadParameter, {RangeText(kCardTypeRange), RangeText(kReadSnRange)}));
      return;
    }
  }
  ReadReply reply = worker_->Read(type, readSN);
  if (reply.status.ok()) {
    // Path texts are rewritten in a copy, because the audit below gets the worker's document as it
    // was. Only a successful read is audited here.
    json told = reply.document;
    paths_.Document(&told);
    SendJson(res, told);
    if (options_.audit) options_.audit(req.Header("Origin"), reply.document);
    return;
  }
  const ReadFailure& failure = ReadFailureAnswer(reply.status.code());
  if (reply.status.code() == StatusCode::kNotReady) {
    // Why, as the worker said it when it refused the read, and its reason's code: a reader that
    // comes back meanwhile does not empty the answer's reason.
    SendError(res, failure.status, failure.code,
              Say(failure.text, {paths_.Text(reply.status.message())}), reply.reason);
  } else {
    SendError(res, failure.status, failure.code, Say(failure.text));
  }
}

void HttpService::Events(const HttpRequest& req, HttpResponse* res) {
  if (stopping_) {
    SendError(res, 503, "stopping", Say(Text::kServeStopping));
    return;
  }
  // Only an EventSource (or a client that asks as one does) starts the watch: an image or a
  // script of another page, which cannot set this header, is refused.
  if (req.Header("Accept").find("text/event-stream") == std::string::npos) {
    SendError(res, 406, "not_acceptable", Say(Text::kServeNotAcceptable));
    return;
  }
  if (req.method == "HEAD") {
    // The head of a stream, and no stream.
    res->contentType = "text/event-stream";
    return;
  }
  // The add claims a place and tests it in one step, so two requests cannot both take the last
  // one. With a limit of 2 and 2 open, it returns 2, and the claim is given back.
  if (eventClients_.fetch_add(1) >= options_.maxEventClients) {
    eventClients_.fetch_sub(1);
    SendError(res, 503, "too_many_clients", Say(Text::kServeTooManyClients));
    return;
  }
  auto stream = std::make_shared<EventStream>();
  // Queued before the subscription, so it goes out ahead of any event. It tells an EventSource to
  // wait 2000 ms before it reconnects.
  stream->Send("retry: 2000\n\n");
  const std::string origin = req.Header("Origin");
  auto audit = options_.audit;
  int subscription = worker_->Subscribe([this, stream, origin, audit](unsigned long long id,
                                                                      const std::string& event,
                                                                      const std::string& data) {
    // With exceptions off, text that is not JSON gives a discarded value instead of a throw into
    // the worker. Such text is sent on as it is, apart from its paths.
    json document = json::parse(data, nullptr, false);
    if (document.is_discarded()) {
      stream->Send("id: " + std::to_string(id) + "\nevent: " + event +
                   "\ndata: " + paths_.Text(data) + "\n\n");
    } else {
      json told = document;
      paths_.Document(&told);
      stream->Send("id: " + std::to_string(id) + "\nevent: " + event + "\ndata: " + Dump(told) +
                   "\n\n");
    }
    // A card's data, or why a card was refused, went to this page.
    if (audit && (event == "card" || event == "refused")) {
      // Marks the audit's copy only; the page's text is already queued. The object check is needed
      // because operator[] with a key throws on an array or a number.
      if (event == "refused" && document.is_object()) {
        document["result"] = false;
        document["outcome"] = "refused";
      }
      audit(origin, document);
    }
  });
  // Undoes both the subscription and the claimed place. It runs once however the stream ends,
  // which keeps eventClients_ right. It has to be set before this handler returns, as the server
  // takes the stream over then.
  stream->OnClose([this, subscription] {
    worker_->Unsubscribe(subscription);
    eventClients_.fetch_sub(1);
  });
  // Asks a reverse proxy that knows this header not to buffer, which would hold events back from
  // the page.
  res->headers.emplace_back("X-Accel-Buffering", "no");
  res->contentType = "text/event-stream";
  res->stream = stream;
}

}  // namespace cardlink
