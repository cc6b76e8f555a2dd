/*
 * Runs an HTTP server with one loop thread that owns the sockets and a fixed set of threads that
 * run the handlers. The loop feeds received bytes to a connection's parser, queues each whole
 * request in jobs_, and is woken when a handler thread has put the answer in done_. Those two
 * queues are shared under mutex_; connections stay with the loop, and handlers know them just by
 * id, since a client can be gone before its answer is ready. An EventStream has a lock of its own,
 * so other threads can add text that the loop then writes. Listen() comes before Run(), which
 * returns after Stop().
 */
#include "serve/http_server.h"

#include <algorithm>
#include <exception>

namespace cardlink {
namespace {

// A status without a case still gets a phrase: 201 gives "OK" and 502 gives "Error".
const char* Reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 500:
      return "Internal Server Error";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return status < 400 ? "OK" : "Error";
  }
}

// The most that one connection can hand over in one turn of the loop, so a fast sender does not
// hold up the others.
constexpr size_t kReadChunk = 16384;
// How long, and for how many bytes, a connection lingers after its last answer.
constexpr std::chrono::milliseconds kLingerTime{1000};
constexpr size_t kLingerBytes = 256 * 1024;
constexpr int kAcceptsPerTurn = 8;
// A connection keeps its place this long at least, so that a client has the time to send its
// request before a crowd of newcomers could take its place.
constexpr std::chrono::milliseconds kPlaceKept{250};

}  // namespace

// What each state asks of the loop: whether its socket is read, what its deadline is, and when
// it makes way for a newcomer once every place is taken.
const HttpServer::StateRule& HttpServer::Rule(State state) {
  static const StateRule kStates[] = {
      // An idle or slow client, or one that sends its request as it should: the request that
      // comes whole is read within its moment; after it, the client has waited longest.
      {State::kReading, true, Deadline::kClient, MakesWay::kAfterItsMoment},
      // A handler holds the request, and answers it soon.
      {State::kHandling, false, Deadline::kNone, MakesWay::kNever},
      // A client that does not take its answer.
      {State::kWriting, false, Deadline::kClient, MakesWay::kAfterItsMoment},
      // A listener; --max-clients bounds them below the cap.
      {State::kStreaming, true, Deadline::kWhilePending, MakesWay::kNever},
      // The answer is out: nothing is lost by closing now.
      {State::kLingering, true, Deadline::kClient, MakesWay::kAtOnce},
  };
  // Rows are found by their state, not by position, so their order is free; a state without a row
  // would be treated as kReading.
  for (const StateRule& rule : kStates) {
    if (rule.state == state) return rule;
  }
  return kStates[0];
}

// Only queues the text; FeedStreams() moves it to the connection on the loop thread. Before
// Attach() there is nobody to wake and the text simply waits. False tells the sender that the
// stream has ended.
bool EventStream::Send(const std::string& text) {
  Waker* waker = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    pending_ += text;
    waker = waker_;
    // Woken while the lock is held: Detach() clears waker_ under the same lock, so once it has
    // returned no sender can still be using the server's waker.
    if (waker != nullptr) waker->Wake();
  }
  return true;
}

// Just marks the end and wakes the loop; the onClose_ callback runs later, in Detach(), when the
// server lets go of the stream.
void EventStream::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  if (waker_ != nullptr) waker_->Wake();
}

bool EventStream::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// Appends, because `text` is the connection's output and may still hold bytes the socket has not
// taken.
bool EventStream::Take(std::string* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text->append(pending_);
  pending_.clear();
  return !closed_;
}

// Needs no wake for text queued earlier: Run() calls FeedStreams() right after DeliverAnswers(),
// which attaches the stream.
void EventStream::Attach(Waker* waker) {
  std::lock_guard<std::mutex> lock(mutex_);
  waker_ = waker;
}

// The callback is swapped out under the lock, so a second Detach() finds none to run. It is called
// after the lock is released, so it may use the stream again without a deadlock.
void EventStream::Detach() {
  std::function<void()> onClose;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    waker_ = nullptr;
    pending_.clear();
    onClose.swap(onClose_);
  }
  if (onClose) onClose();
}

// The threads start in the body, when every member they use is constructed, and wait for jobs
// before there is a listening socket.
HttpServer::HttpServer(ServerLimits limits, ServerHooks hooks)
    : limits_(limits), hooks_(std::move(hooks)) {
  for (size_t i = 0; i < limits_.handlerThreads; ++i) {
    handlers_.emplace_back([this] { HandlerThread(); });
  }
}

// Run() must have returned on its own thread before this: Stop() only asks it to end, and the
// connections are touched here without a lock.
HttpServer::~HttpServer() {
  Stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so that a thread between testing its condition and falling asleep cannot
    // miss the notification.
    handlersStop_ = true;
  }
  jobReady_.notify_all();
  // Waits for handlers still at work. After the joins no other thread adds to done_, so it is read
  // below without the lock.
  for (std::thread& thread : handlers_) thread.join();
  // Streams that handlers opened after Run() ended.
  for (Done& answer : done_) {
    if (answer.response.stream) answer.response.stream->Detach();
  }
  for (auto& entry : connections_) {
    CloseSocket(entry.second.socket);
    if (entry.second.stream) entry.second.stream->Detach();
  }
  CloseSocket(listener_);
}

// Called from the loop and from handler threads without a lock, so the hook has to bear calls at
// the same time.
void HttpServer::Tell(ServerEvent::Kind kind, const Refusal& refusal) const {
  if (hooks_.tell) hooks_.tell(ServerEvent{kind, refusal});
}

Status HttpServer::Listen(const std::string& address, int port) {
  // Without the waker neither a finished answer nor Stop() could bring the loop out of its poll.
  if (!waker_.ok()) return Status::Error(StatusCode::kNotReady, "no wake-up channel");
  return ListenExclusive(address, port, &listener_, &port_);
}

void HttpServer::Stop() {
  // Set before the wake, so the loop finds it when it comes out of the poll.
  stopping_ = true;
  waker_.Wake();
}

// Holds mutex_ only to take a job and to hand back its answer, so handlers run side by side and
// the loop is not kept waiting by a slow one.
void HttpServer::HandlerThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [this] { return handlersStop_ || !jobs_.empty(); });
    // Tested before the queue is used: jobs still waiting at the stop are dropped, not run.
    if (handlersStop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Done done{job.connection, HttpResponse()};
    try {
      hooks_.handle(job.request, &done.response);
    } catch (const std::exception& error) {
      const Refusal refusal{500, "internal_error", error.what()};
      Tell(ServerEvent::Kind::kHandlerFailed, refusal);
      // Replaces whatever the handler had filled in before it threw.
      done.response = hooks_.refuse(refusal);
      // Set over the hook's own value, so the status sent is the one that was told.
      done.response.status = refusal.status;
    }
    lock.lock();
    done_.push_back(std::move(done));
    waker_.Wake();
  }
}

// Builds the bytes and picks the next state, but leaves the deadline to the caller.
void HttpServer::Answer(Connection& connection, const HttpResponse& response, bool close) {
  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  for (const auto& header : response.headers) {
    head += header.first + ": " + header.second + "\r\n";
  }
  if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
  if (response.stream) {
    // The stream's end is the connection's end: no length, no keep-alive.
    head += "Connection: close\r\n\r\n";
    connection.closeAfterWrite = true;
  } else {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    if (connection.parser.request().AnswerHasBody()) head += response.body;
    connection.closeAfterWrite = close;
  }
  // Appended, since an unsent "100 Continue" may still be in `out` and has to go first.
  connection.out += head;
  connection.state = response.stream ? State::kStreaming : State::kWriting;
}

// Closes after the answer, because where the next request would begin is unknown when this one was
// not read whole.
void HttpServer::Refuse(Connection& connection, const Refusal& refusal) {
  Tell(ServerEvent::Kind::kRefused, refusal);
  HttpResponse response = hooks_.refuse(refusal);
  response.status = refusal.status;
  Answer(connection, response, true);
  connection.since = Clock::now();
  connection.deadline = connection.since + limits_.writeTime;
}

// A request the parser rejects is told twice, as kUnparsable here and as kRefused in Refuse(); a
// timeout gives only the second.
void HttpServer::RefuseRequest(Connection& connection, const Refusal& refusal) {
  Tell(ServerEvent::Kind::kUnparsable, refusal);
  Refuse(connection, refusal);
}

void HttpServer::Dispatch(unsigned long long id, Connection& connection) {
  // This state is not read, so the parser gets no bytes while the handler works. Its request has
  // to stay as it is until the answer, when keepAlive and the method are looked at again.
  connection.state = State::kHandling;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(Job{id, connection.parser.request()});
  }
  jobReady_.notify_one();
}

// Erases the entry, so code that walks connections_ collects ids first and closes afterwards. The
// stream is taken out before that and detached last, so its callback runs when the connection is
// already gone.
void HttpServer::Close(unsigned long long id) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  CloseSocket(it->second.socket);
  std::shared_ptr<EventStream> stream = std::move(it->second.stream);
  connections_.erase(it);
  if (stream) stream->Detach();
}

// The moment from which a newcomer may take this place. One that has waited since 100 ms may go at
// 350 ms; max() stands for never.
HttpServer::Clock::time_point HttpServer::MayMakeWay(const Connection& connection,
                                                     Clock::time_point now) const {
  switch (Rule(connection.state).makesWay) {
    case MakesWay::kAtOnce:
      return now;
    case MakesWay::kAfterItsMoment:
      return connection.since + kPlaceKept;
    case MakesWay::kNever:
      break;
  }
  return Clock::time_point::max();
}

bool HttpServer::MakeWay(Clock::time_point now) {
  auto chosen = connections_.end();
  // false sorts before true, so a lingering connection goes before a reading or writing one
  // however long that has waited; among equals the earliest `since` goes.
  auto rank = [](const Connection& connection) {
    return std::make_pair(Rule(connection.state).makesWay != MakesWay::kAtOnce, connection.since);
  };
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (MayMakeWay(it->second, now) > now) continue;
    if (chosen == connections_.end() || rank(it->second) < rank(chosen->second)) chosen = it;
  }
  if (chosen == connections_.end()) return false;
  Close(chosen->first);
  return true;
}

// Decides when the listening socket is polled. While newcomers queue it stays readable, so polling
// it with no place to give would wake the loop over and over.
HttpServer::Clock::time_point HttpServer::NextPlace(Clock::time_point now) const {
  if (connections_.size() < limits_.maxConnections) return now;
  Clock::time_point next = Clock::time_point::max();
  for (const auto& entry : connections_) next = std::min(next, MayMakeWay(entry.second, now));
  return std::max(next, now);
}

void HttpServer::AcceptSome(Clock::time_point now) {
  // A few at a time, and the sockets read between: a client whose request came with its
  // connection has it read before a crowd of newcomers could push it out as a waiting one.
  for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
    // Full: the newcomers wait in the listening socket's queue until a place is free.
    if (connections_.size() >= limits_.maxConnections && !MakeWay(now)) return;
    SocketHandle socket = AcceptConnection(listener_);
    if (socket == kNoSocket) return;
    // Ids count up and are not reused, so a late answer to a closed connection cannot reach a
    // newer one.
    Connection& connection = connections_[nextConnection_++];
    connection.parser = RequestParser(limits_.request);
    connection.socket = socket;
    connection.deadline = now + limits_.idleTime;
    connection.since = now;
  }
}

// Can close the connection and so destroy `connection`; the caller has to look the id up again.
void HttpServer::Receive(unsigned long long id, Connection& connection, Clock::time_point now) {
  char buffer[kReadChunk];
  long got = ::cardlink::Receive(connection.socket, buffer, sizeof buffer);
  if (got == kWouldBlock) return;
  if (got <= 0) {
    Close(id);  // the client closed or the socket failed
    return;
  }
  if (connection.state == State::kStreaming) return;  // nothing is expected on a stream
  // Input is read and dropped because closing a socket with unread bytes can make TCP reset the
  // connection, and the client could lose the end of its answer.
  if (connection.state == State::kLingering) {
    connection.dropped += static_cast<size_t>(got);
    if (connection.dropped > kLingerBytes) Close(id);
    return;
  }
  RequestParser::State state = connection.parser.Feed(buffer, static_cast<size_t>(got));
  // The first byte replaces the idle deadline by that of the request. `began` lets this happen
  // once per request, so sending byte by byte does not extend the time.
  if (!connection.began && connection.parser.started()) {
    connection.began = true;
    connection.deadline = now + limits_.requestTime;
  }
  if (state == RequestParser::State::kFailed) {
    RefuseRequest(connection, connection.parser.error());
  } else if (state == RequestParser::State::kComplete) {
    Dispatch(id, connection);
  } else if (connection.parser.WantsContinue() && connection.out.empty()) {
    connection.out = "HTTP/1.1 100 Continue\r\n\r\n";
    connection.sent = 0;
  }
}

// False means the socket failed. True means all is sent or the socket is full for now: if it takes
// 600 of 1000 bytes, `sent` stays at 600 and the next turn goes on from there.
bool HttpServer::Write(Connection& connection, Clock::time_point now) {
  while (connection.sent < connection.out.size()) {
    long sent = ::cardlink::Send(connection.socket, connection.out.data() + connection.sent,
                                 connection.out.size() - connection.sent);
    if (sent == kWouldBlock) return true;
    if (sent < 0) return false;
    connection.sent += static_cast<size_t>(sent);
    connection.lastMoved = now;
  }
  connection.out.clear();
  connection.sent = 0;
  return true;
}

void HttpServer::Finished(unsigned long long id, Connection& connection, Clock::time_point now) {
  if (connection.closeAfterWrite || ++connection.served >= limits_.maxRequestsPerConnection) {
    // Ends the sending side only: the client sees the answer end while its remaining bytes are
    // still read.
    ShutdownSend(connection.socket);
    connection.state = State::kLingering;
    connection.deadline = now + kLingerTime;
    connection.since = now;
    return;
  }
  connection.state = State::kReading;
  connection.began = false;
  connection.deadline = now + limits_.idleTime;
  connection.since = now;
  // The next request may already lie in the parser, read along with the last one. It is handled
  // here, since the socket need not become readable again for it.
  RequestParser::State state = connection.parser.Next();
  if (connection.parser.started()) {
    connection.began = true;
    connection.deadline = now + limits_.requestTime;
  }
  if (state == RequestParser::State::kComplete) {
    Dispatch(id, connection);
  } else if (state == RequestParser::State::kFailed) {
    RefuseRequest(connection, connection.parser.error());
  }
}

// Takes in answers and stream text before building the poll list, so that new output is already
// counted in wantWrite in the same turn.
void HttpServer::Run() {
  std::vector<PollEntry> entries;
  std::vector<unsigned long long> ids;
  while (!stopping_) {
    Clock::time_point now = Clock::now();
    DeliverAnswers(now);
    FeedStreams(now);
    Clock::time_point wakeAt = EndOverdue(now);
    // The waker, the listening socket, then each connection that waits for its socket.
    entries.clear();
    ids.clear();
    entries.push_back(PollEntry{waker_.socket(), true, false});
    // The listening socket only while a newcomer can have a place; else until one can.
    Clock::time_point place = NextPlace(now);
    entries.push_back(PollEntry{listener_, place <= now, false});
    if (place > now) wakeAt = std::min(wakeAt, place);
    for (auto& entry : connections_) {
      Connection& connection = entry.second;
      PollEntry poll;
      poll.socket = connection.socket;
      poll.wantRead = Rule(connection.state).reads;
      poll.wantWrite = !connection.out.empty();
      if (!poll.wantRead && !poll.wantWrite) continue;
      entries.push_back(poll);
      ids.push_back(entry.first);
    }
    int timeout = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count());
    // The cast above drops fractions, so 2.7 ms gives 2 and waits 3. Without the extra millisecond
    // the loop would spin through the last fraction before a deadline.
    PollSockets(&entries, std::max(timeout, 0) + 1);
    if (stopping_) break;
    now = Clock::now();
    // Drained before the next turn looks at done_ and the streams: what is queued after this
    // leaves a new wake-up and is not missed.
    if (entries[0].readable) waker_.Drain();
    if (entries[1].readable) AcceptSome(now);
    // ids[i - 2] belongs to entries[i], as the first two entries are no connections. AcceptSome()
    // may have closed some of them, which ServeReady() finds out by id.
    for (size_t i = 2; i < entries.size(); ++i) ServeReady(ids[i - 2], entries[i], now);
  }
  // Stopping: every connection closes now, every stream with it.
  std::vector<unsigned long long> all;
  for (auto& entry : connections_) all.push_back(entry.first);
  for (unsigned long long id : all) Close(id);
  CloseSocket(listener_);
  // Keeps the destructor from closing the old handle a second time.
  listener_ = kNoSocket;
}

void HttpServer::DeliverAnswers(Clock::time_point now) {
  std::deque<Done> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done.swap(done_);
  }
  for (Done& answer : done) {
    auto it = connections_.find(answer.connection);
    if (it == connections_.end()) {
      // The client left while the handler ran; detaching tells whoever feeds the stream that it is
      // over.
      if (answer.response.stream) answer.response.stream->Detach();
      continue;
    }
    Connection& connection = it->second;
    // Looks one ahead: with a limit of 100 and 99 served, this answer is the last and has to say
    // "Connection: close".
    bool close = !connection.parser.request().keepAlive ||
                 connection.served + 1 >= limits_.maxRequestsPerConnection;
    Answer(connection, answer.response, close);
    connection.deadline = now + limits_.writeTime;
    connection.since = now;
    connection.lastMoved = now;
    if (answer.response.stream) {
      connection.stream = answer.response.stream;
      connection.stream->Attach(&waker_);
    }
  }
}

void HttpServer::FeedStreams(Clock::time_point now) {
  std::vector<unsigned long long> ended;
  for (auto& entry : connections_) {
    Connection& connection = entry.second;
    if (connection.state != State::kStreaming) continue;
    const bool wasEmpty = connection.out.empty();
    if (!connection.stream->Take(&connection.out)) {
      ended.push_back(entry.first);
    } else if (connection.out.size() - connection.sent > limits_.maxStreamPending) {
      Tell(ServerEvent::Kind::kStreamOverflow);
      ended.push_back(entry.first);
    } else if (connection.out.empty() && now - connection.lastMoved >= limits_.streamKeepAlive) {
      // A line that begins with a colon is a comment in an event stream, which clients ignore.
      connection.out = ": keep-alive\n\n";
      connection.lastMoved = now;
    } else if (wasEmpty && !connection.out.empty()) {
      // Restarts the write time for text that ends a quiet spell; otherwise a stream quiet for
      // longer than writeTime would count as stuck at once.
      connection.lastMoved = now;
    }
  }
  for (unsigned long long id : ended) Close(id);
}

// Returns when the loop has to look again, at most a second ahead.
HttpServer::Clock::time_point HttpServer::EndOverdue(Clock::time_point now) {
  std::vector<unsigned long long> ended;
  Clock::time_point wakeAt = now + std::chrono::seconds(1);
  for (auto& entry : connections_) {
    Connection& connection = entry.second;
    switch (Rule(connection.state).deadline) {
      case Deadline::kNone:
        break;
      case Deadline::kWhilePending: {
        // A stream waits for nobody, but its pending text must move within writeTime; a quiet
        // one is due its keep-alive.
        const Clock::time_point due = connection.lastMoved + limits_.writeTime;
        if (connection.out.size() > connection.sent) {
          if (now >= due) {
            ended.push_back(entry.first);
            break;
          }
          wakeAt = std::min(wakeAt, due);
        }
        wakeAt = std::min(wakeAt, connection.lastMoved + limits_.streamKeepAlive);
        break;
      }
      case Deadline::kClient:
        if (now < connection.deadline) {
          wakeAt = std::min(wakeAt, connection.deadline);
        } else if (connection.state == State::kReading && connection.began &&
                   connection.out.empty()) {
          // Changes the connection but does not erase it, so the walk goes on; it now has
          // writeTime to take the 408.
          Refuse(connection, Refusal{408, "request_timeout", "the request did not arrive whole"});
          wakeAt = std::min(wakeAt, connection.deadline);
        } else {
          // An idle or lingering client, or one that does not take its answer, is closed without a
          // word.
          ended.push_back(entry.first);
        }
        break;
    }
  }
  for (unsigned long long id : ended) Close(id);
  return wakeAt;
}

void HttpServer::ServeReady(unsigned long long id, const PollEntry& poll, Clock::time_point now) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  // A socket that failed but is still readable goes on to Receive(), which takes the bytes that
  // came before the end.
  if ((poll.writable && !Write(it->second, now)) || (poll.failed && !poll.readable)) {
    Close(id);  // the client went away
    return;
  }
  if (poll.readable) {
    Receive(id, it->second, now);
    it = connections_.find(id);
    if (it == connections_.end()) return;
  }
  Connection& connection = it->second;
  // An answer has at least a head, so empty output in this state means it was sent whole.
  if (connection.state == State::kWriting && connection.out.empty()) {
    Finished(id, connection, now);
  } else if (connection.state == State::kStreaming && connection.closeAfterWrite &&
             connection.out.empty() && connection.stream->closed()) {
    Close(id);
  }
}

}  // namespace cardlink
