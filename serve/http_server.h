// HttpServer: the service's own HTTP/1.1 front end. One thread (Run) does every socket's
// input and output without blocking, a few handler threads run the handlers, so that no
// client, however slow, holds a thread:
//
// - A request is read whole by the server thread (RequestParser, within its limits) before a
//   handler sees it. A client gets `requestTime` from its first byte to send the whole
//   request, `idleTime` to begin one (after the connection opens or the last answer went
//   out), and `writeTime` to take an answer; past that its connection is closed (408 when it
//   had begun a request).
// - At most `maxConnections` connections are open. One over that takes the place of one that
//   can make way: a lingering close at once (its answer is out), else the one that has waited
//   longest for its client, to send a request or to take an answer, once it has kept its place
//   a quarter second (so that idle, slow and unread clients cannot keep a legitimate one out).
//   A request in hand and an event stream keep theirs (the handlers end the one, --max-clients
//   bounds the other below the cap). Until one can make way, newcomers wait in the listening
//   socket's queue. What each state of a connection asks of the loop is one table (kStates in
//   http_server.cc).
// - An answer with `stream` set opens an event stream: the headers go out, then whatever the
//   stream is given, as it is given, until either side closes it. The server watches the
//   stream's socket, so a client that goes away closes the stream at once (not at the next
//   write); so does a client that leaves more than `maxStreamPending` bytes unread, or whose
//   text has not moved for `writeTime` since it was queued. An idle stream gets a comment line
//   every `streamKeepAlive`, which has the whole `writeTime` to go out however long the stream
//   was quiet: a stream stays open as long as its client takes what it is sent.
// - The answer to HEAD is its head alone.
// - Stop() ends Run() at once: every connection closes and every stream with it. Handlers
//   still running finish on their threads; the destructor waits for them.
// - It has no words of its own: what it refuses reaches the service's `refuse` hook as HTTP's
//   status and an error code, what the log is to hear its `tell` hook as an event with its
//   facts (ServerHooks), and why it cannot listen comes back as a status (Listen). The
//   service words them all.
#ifndef CARDLINK_SERVE_HTTP_SERVER_H_
#define CARDLINK_SERVE_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "serve/http_request.h"
#include "serve/socket.h"

namespace cardlink {

class EventStream;

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::string body;
  // Set: the answer is this event stream (contentType and headers go out, body does not).
  std::shared_ptr<EventStream> stream;
};

// The text of an open event stream, written from any thread.
class EventStream {
 public:
  // Queues `text`; false when the stream has closed.
  bool Send(const std::string& text);
  // Closes the stream; the server closes its connection.
  void Close();
  bool closed() const;
  // Called once, on the server's thread, when the stream has closed for any reason. Set it
  // before the handler returns.
  void OnClose(std::function<void()> callback) { onClose_ = std::move(callback); }

 private:
  friend class HttpServer;
  // The queued text, for the server; false once the stream is closed.
  bool Take(std::string* text);
  void Attach(Waker* waker);
  void Detach();

  mutable std::mutex mutex_;
  std::string pending_;
  bool closed_ = false;
  Waker* waker_ = nullptr;
  std::function<void()> onClose_;
};

struct ServerLimits {
  RequestLimits request;
  std::chrono::milliseconds requestTime{5000};
  std::chrono::milliseconds idleTime{5000};
  std::chrono::milliseconds writeTime{5000};
  size_t maxConnections = 64;
  size_t maxRequestsPerConnection = 20;
  size_t handlerThreads = 4;
  size_t maxStreamPending = 512 * 1024;
  std::chrono::milliseconds streamKeepAlive{10000};
};

// What the front end tells the log, with its facts; the service words it.
struct ServerEvent {
  enum class Kind {
    kUnparsable,      // the parser refused a request: `refusal`, its detail says why
    kRefused,         // the server answered `refusal` itself (a kUnparsable one too)
    kHandlerFailed,   // a handler threw: `refusal` is the 500 that answers, its detail the what()
    kStreamOverflow,  // an event stream closed: its client leaves too much unread
  };
  Kind kind;
  Refusal refusal;  // empty for kStreamOverflow
};

// The service on the front end. The front end has no words of its own: what it refuses and
// what it tells the log reach the service as a status, an error code and facts.
struct ServerHooks {
  // Answers a request; runs on a handler thread.
  std::function<void(const HttpRequest&, HttpResponse*)> handle;
  // The answer to a request the server refuses itself: 400 bad_request, 413
  // request_too_large, 414 uri_too_long, 431 headers_too_large (the parser's, see
  // http_request.h), 408 request_timeout, 500 internal_error (a handler threw). Its status is
  // the refusal's; the hook gives the rest.
  std::function<HttpResponse(const Refusal&)> refuse;
  // On the server's thread, or a handler's for kHandlerFailed.
  std::function<void(const ServerEvent&)> tell;
};

class HttpServer {
 public:
  HttpServer(ServerLimits limits, ServerHooks hooks);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens exclusively; fails as ListenExclusive does (see socket.h), or with kNotReady when
  // the server's wake-up channel could not be made.
  Status Listen(const std::string& address, int port);
  int port() const { return port_; }
  // Serves until Stop().
  void Run();
  // Any thread, any time (before Run too).
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  // kReading: waiting for a request (or the rest of one); kHandling: a handler has it;
  // kWriting: its answer goes out; kStreaming: an event stream; kLingering: the last answer is
  // out and the sending side shut; what the client still sends is read and dropped for a
  // moment, so that closing does not reset the connection before the client has read the
  // answer.
  enum class State { kReading, kHandling, kWriting, kStreaming, kLingering };
  // When a connection in a state may give its place to a newcomer.
  enum class MakesWay { kNever, kAfterItsMoment, kAtOnce };
  // What its deadline is in a state: none, `deadline` (the client's time to begin or send a
  // request, to take an answer, or the end of a lingering close), or writeTime from when its
  // pending text last moved (a stream's, only while it has text pending).
  enum class Deadline { kNone, kClient, kWhilePending };
  struct StateRule {
    State state;
    bool reads;  // its socket is watched for input
    Deadline deadline;
    MakesWay makesWay;
  };
  static const StateRule& Rule(State state);
  struct Connection {
    SocketHandle socket = kNoSocket;
    State state = State::kReading;
    RequestParser parser;
    std::string out;
    size_t sent = 0;
    bool closeAfterWrite = false;
    bool began = false;  // the current request's first byte is in
    Clock::time_point deadline;
    // When it came to its present wait: the accept or the last answer (kReading), its answer
    // queued (kWriting), its lingering begun; the place it holds counts from here.
    Clock::time_point since;
    // When the text to send last moved: the socket took some of it, or an empty buffer got
    // some. The write limit counts from here, so text queued after a quiet while (a stream's
    // keep-alive comment) has the whole limit to go out; a quiet stream counts its keep-alive
    // from here too.
    Clock::time_point lastMoved;
    size_t served = 0;
    size_t dropped = 0;  // bytes read and dropped while lingering
    std::shared_ptr<EventStream> stream;
  };
  struct Job {
    unsigned long long connection;
    HttpRequest request;
  };
  struct Done {
    unsigned long long connection;
    HttpResponse response;
  };

  void HandlerThread();
  // The steps of one turn of Run: the handlers' answers go out, the streams take their
  // events, and overdue connections end (408 to a request begun too long ago) before the
  // sockets are polled; EndOverdue gives when the next deadline falls. Then each connection
  // whose socket is ready is served.
  void DeliverAnswers(Clock::time_point now);
  void FeedStreams(Clock::time_point now);
  Clock::time_point EndOverdue(Clock::time_point now);
  void ServeReady(unsigned long long id, const PollEntry& poll, Clock::time_point now);
  void AcceptSome(Clock::time_point now);
  // When a newcomer can have a place: now, or when a connection may make way for it.
  Clock::time_point NextPlace(Clock::time_point now) const;
  // When the connection may make way, by its state's rule (max(): never).
  Clock::time_point MayMakeWay(const Connection& connection, Clock::time_point now) const;
  // Closes a connection that may make way now: a lingering one first, else the one that has
  // waited longest; false when none may.
  bool MakeWay(Clock::time_point now);
  void Receive(unsigned long long id, Connection& connection, Clock::time_point now);
  // Sends what the connection has to send, as far as the socket takes it; false when the
  // client has gone.
  bool Write(Connection& connection, Clock::time_point now);
  // After an answer went out: the next request, or the end.
  void Finished(unsigned long long id, Connection& connection, Clock::time_point now);
  void Dispatch(unsigned long long id, Connection& connection);
  void Answer(Connection& connection, const HttpResponse& response, bool close);
  void Refuse(Connection& connection, const Refusal& refusal);
  // Refuses a request that the parser could not take.
  void RefuseRequest(Connection& connection, const Refusal& refusal);
  void Close(unsigned long long id);
  void Tell(ServerEvent::Kind kind, const Refusal& refusal = Refusal()) const;

  ServerLimits limits_;
  ServerHooks hooks_;
  SocketHandle listener_ = kNoSocket;
  int port_ = 0;
  Waker waker_;
  std::atomic<bool> stopping_{false};
  std::map<unsigned long long, Connection> connections_;  // the server thread's
  unsigned long long nextConnection_ = 1;

  std::mutex mutex_;  // jobs_, done_, stopping of the handler threads
  std::condition_variable jobReady_;
  std::deque<Job> jobs_;
  std::deque<Done> done_;
  bool handlersStop_ = false;
  std::vector<std::thread> handlers_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_HTTP_SERVER_H_
