// RequestParser: one HTTP/1.x request read from the bytes of a connection as they arrive,
// within limits that hold whatever the client sends, so that a connection never holds more
// than a few kilobytes of the service's memory:
//
//   request line             at most `maxLineBytes`                  else 414 uri_too_long
//   each header line         at most `maxLineBytes`                  else 431 headers_too_large
//   header lines             at most `maxHeaderCount`, together      else 431 headers_too_large
//                            at most `maxHeaderBytes` (the trailers
//                            of a chunked body count with them)
//   body                     at most `maxBodyBytes`, by Content-Length
//                            or decoded from chunks                  else 413 request_too_large
//
// A request without Content-Length or Transfer-Encoding has an empty body (a POST too).
// Anything else that is not plain HTTP/1.0 or 1.1 (a bad request line, a header line without
// a colon, a folded line, a control character in a value or the target such as a bare CR or
// a NUL, a second Host, Content-Length or Transfer-Encoding line, a Content-Length beside
// chunked, another transfer coding) is 400 bad_request: the service does not guess what a
// client meant, nor lets two readers of one request take it two ways. The time a client takes
// is bounded by the server, not here.
#ifndef CARDLINK_SERVE_HTTP_REQUEST_H_
#define CARDLINK_SERVE_HTTP_REQUEST_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace cardlink {

struct RequestLimits {
  size_t maxLineBytes = 8192;
  size_t maxHeaderCount = 64;
  size_t maxHeaderBytes = 16384;
  size_t maxBodyBytes = 1024;
};

struct HttpRequest {
  std::string method;
  std::string target;                                        // as sent
  std::string path;                                          // the target up to '?'
  std::vector<std::pair<std::string, std::string>> params;   // the query, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
  bool keepAlive = false;  // the client keeps the connection open after the answer

  bool HasHeader(const std::string& name) const;
  // Whether its answer carries the body: not for HEAD, whose answer is the head alone (with
  // the Content-Length the body would have).
  bool AnswerHasBody() const;
  // The first header named `name` (any case), or "".
  std::string Header(const std::string& name) const;
};

// An answer the front end makes itself, to a request it cannot take or did not get whole: the
// HTTP status and the error code of its answer (the service words it), and for the log a
// detail in HTTP's terms (what the parser found, what a handler threw).
struct Refusal {
  int status = 0;
  std::string code;
  std::string detail;
};

class RequestParser {
 public:
  enum class State { kIncomplete, kComplete, kFailed };

  explicit RequestParser(RequestLimits limits = RequestLimits()) : limits_(limits) {}

  // Takes the next bytes of the connection. Bytes after a complete request stay for the next
  // one (see Next()). Once failed or complete, it takes no more bytes until Next().
  State Feed(const char* data, size_t size);
  State state() const { return state_; }
  // Whether some bytes of a request arrived (an idle keep-alive connection has none).
  bool started() const { return started_; }
  // The head is in, asks for "100 Continue", and the body is still to come.
  bool WantsContinue() const { return wantsContinue_; }
  const HttpRequest& request() const { return request_; }
  const Refusal& error() const { return error_; }
  // Forgets the request taken and parses what followed it.
  State Next();

 private:
  enum class Part { kRequestLine, kHeaders, kBody, kChunkSize, kChunkData, kChunkEnd, kTrailers };

  State Parse();
  // The next line out of buffer_ (without CR LF); false when it has not ended yet. Fails the
  // request with `status` and `code` when the line is longer than `limit`.
  bool TakeLine(std::string* line, size_t limit, int status, const char* code);
  bool RequestLine(const std::string& line);
  bool HeaderLine(const std::string& line, bool trailer);
  bool HeadComplete();
  // Moves up to bodyLeft_ bytes into the body; true when none are left to come.
  bool TakeBody();
  State Fail(int status, const char* code, const std::string& detail);

  RequestLimits limits_;
  State state_ = State::kIncomplete;
  Part part_ = Part::kRequestLine;
  std::string buffer_;  // bytes not parsed yet
  HttpRequest request_;
  Refusal error_;
  bool started_ = false;
  bool wantsContinue_ = false;
  size_t headerBytes_ = 0;
  size_t headerLines_ = 0;  // header and trailer lines
  size_t bodyLeft_ = 0;     // of Content-Length, or of the current chunk
  bool http10_ = false;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_HTTP_REQUEST_H_
