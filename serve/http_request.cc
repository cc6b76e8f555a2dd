/*
 * Turns the bytes of a connection into requests, however they are split across reads. Feed adds to
 * a buffer and Parse moves through the parts of a request, from request line to headers to a plain
 * or chunked body, consuming what it has understood and stopping when bytes run short.
 * HeadComplete picks the kind of body once the blank line after the headers is seen. Fail ends the
 * request with a status and a code. After a complete request, Next starts the following one from
 * the bytes left in the buffer.
 */
#include "serve/http_request.h"

#include <algorithm>
#include <cctype>

namespace cardlink {
namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 0x7f can be, hence the cast
  // to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool TokenCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos;
}

// Whether `text` from `from` on holds a control character other than a tab: a CR that ends no
// line, a NUL, and the like, which no client sends in a header and which readers of the
// value would each take their own way.
bool HasControl(const std::string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

// The fields that say where a request goes and where it ends: two of one, even alike, leave
// it to each reader which one counts, so a request with two is refused.
constexpr const char* kSingleFields[] = {"host", "content-length", "transfer-encoding"};

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Gives -1 for any other character; callers test for it before they calculate with the result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX and '+' of a query component.
std::string Decode(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      decoded += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
               HexDigit(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Splits before decoding, so an escaped separator stays inside its value: a=1%262&b gives a with
// "1&2" and b with an empty value. Empty parts are skipped, and repeated names are all kept in
// their order.
std::vector<std::pair<std::string, std::string>> QueryParams(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> params;
  size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    size_t end = query.find('&', at);
    std::string part = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!part.empty()) {
      size_t equals = part.find('=');
      params.emplace_back(Decode(part.substr(0, equals)),
                          equals == std::string::npos ? "" : Decode(part.substr(equals + 1)));
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return params;
}

}  // namespace

bool HttpRequest::HasHeader(const std::string& name) const {
  std::string wanted = Lower(name);
  for (const auto& header : headers) {
    if (Lower(header.first) == wanted) return true;
  }
  return false;
}

bool HttpRequest::AnswerHasBody() const { return method != "HEAD"; }

// Gives the first of several headers of that name. An absent header and an empty one both give "",
// so callers that must tell them apart ask HasHeader.
std::string HttpRequest::Header(const std::string& name) const {
  std::string wanted = Lower(name);
  for (const auto& header : headers) {
    if (Lower(header.first) == wanted) return header.second;
  }
  return "";
}

RequestParser::State RequestParser::Feed(const char* data, size_t size) {
  // Once a request is complete or has failed, further bytes are not stored. Call Next before
  // feeding the bytes of the following request.
  if (state_ != State::kIncomplete) return state_;
  buffer_.append(data, size);
  return Parse();
}

// Resets everything but the limits and the unread bytes. The following request may already lie
// whole in the buffer, so it is parsed at once instead of waiting for another Feed.
RequestParser::State RequestParser::Next() {
  std::string rest = std::move(buffer_);
  *this = RequestParser(limits_);
  buffer_ = std::move(rest);
  return Parse();
}

RequestParser::State RequestParser::Fail(int status, const char* code, const std::string& detail) {
  error_ = {status, code, detail};
  state_ = State::kFailed;
  // What follows a malformed request has no known boundary, so the rest is dropped and cannot be
  // taken for a new request.
  buffer_.clear();
  return state_;
}

// False means either that the line has not fully arrived, with the state still kIncomplete, or
// that Fail was called; Parse returns the state in both cases. The limit also applies before a
// newline is seen, so an endless line cannot grow the buffer without bound. A bare LF ends a line
// as CR LF does.
bool RequestParser::TakeLine(std::string* line, size_t limit, int status, const char* code) {
  size_t end = buffer_.find('\n');
  if (end == std::string::npos) {
    if (buffer_.size() > limit) {
      Fail(status, code, "a line of the request is too long");
    }
    return false;
  }
  if (end > limit) {
    Fail(status, code, "a line of the request is too long");
    return false;
  }
  *line = buffer_.substr(0, end > 0 && buffer_[end - 1] == '\r' ? end - 1 : end);
  buffer_.erase(0, end + 1);
  return true;
}

// Splits at the first and the last blank. In "GET /a b HTTP/1.1" the target becomes "/a b", which
// the test for blanks then refuses.
bool RequestParser::RequestLine(const std::string& line) {
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  if (first == std::string::npos || first == last) {
    Fail(400, "bad_request", "the request line is not METHOD TARGET HTTP/1.x");
    return false;
  }
  request_.method = line.substr(0, first);
  request_.target = line.substr(first + 1, last - first - 1);
  std::string version = line.substr(last + 1);
  bool tokens = !request_.method.empty();
  for (char c : request_.method) tokens = tokens && TokenCharacter(c);
  // The test for an empty target must stand before target[0]. "*" is taken with OPTIONS alone.
  if (!tokens || (version != "HTTP/1.1" && version != "HTTP/1.0") || request_.target.empty() ||
      request_.target.find(' ') != std::string::npos || HasControl(request_.target, 0) ||
      (request_.target[0] != '/' && !(request_.method == "OPTIONS" && request_.target == "*"))) {
    Fail(400, "bad_request", "the request line is not METHOD /PATH HTTP/1.x");
    return false;
  }
  http10_ = version == "HTTP/1.0";
  size_t question = request_.target.find('?');
  // The path keeps its escapes; only the query parameters are decoded.
  request_.path = request_.target.substr(0, question);
  if (question != std::string::npos)
    request_.params = QueryParams(request_.target.substr(question + 1));
  return true;
}

bool RequestParser::HeaderLine(const std::string& line, bool trailer) {
  // The 2 stands for CR LF. The counters run on into the trailers, so head and trailers share one
  // allowance.
  headerBytes_ += line.size() + 2;
  if (headerBytes_ > limits_.maxHeaderBytes || ++headerLines_ > limits_.maxHeaderCount) {
    Fail(431, "headers_too_large", "the request has too many header lines or too long ones");
    return false;
  }
  // Reads the first character, so the line must not be empty; Parse takes empty lines out
  // beforehand.
  if (line[0] == ' ' || line[0] == '\t') {
    Fail(400, "bad_request", "a folded header line");
    return false;
  }
  size_t colon = line.find(':');
  bool token = colon != std::string::npos && colon > 0;
  // A blank is no token character, so "Host : a" is refused along with an empty name.
  for (size_t i = 0; token && i < colon; ++i) token = TokenCharacter(line[i]);
  if (!token) {
    Fail(400, "bad_request", "a header line is not NAME: VALUE");
    return false;
  }
  if (HasControl(line, colon + 1)) {
    Fail(400, "bad_request", "a header value holds a control character (a bare CR, a NUL)");
    return false;
  }
  // Trailers are counted against the limits but not kept: nothing here reads them.
  if (!trailer) request_.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  return true;
}

bool RequestParser::HeadComplete() {
  std::string connection = Lower(request_.Header("Connection"));
  // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told to keep it.
  // The search finds the word inside a list such as "keep-alive, TE" too.
  request_.keepAlive = http10_ ? connection.find("keep-alive") != std::string::npos
                               : connection.find("close") == std::string::npos;
  for (const char* field : kSingleFields) {
    int count = 0;
    for (const auto& header : request_.headers) count += Lower(header.first) == field;
    if (count > 1) {
      Fail(400, "bad_request", std::string("a repeated ") + field + " header");
      return false;
    }
  }
  // Asked separately from the value, so that an empty Content-Length is refused and not taken for
  // an absent one.
  const bool hasLength = request_.HasHeader("Content-Length");
  const std::string lengths = request_.Header("Content-Length");
  bool hasCoding = request_.HasHeader("Transfer-Encoding");
  if (hasCoding) {
    if (Lower(request_.Header("Transfer-Encoding")) != "chunked" || http10_) {
      Fail(400, "bad_request", "the only transfer coding taken is chunked (HTTP/1.1)");
      return false;
    }
    // With both fields present, two readers could disagree on where the body ends, so the request
    // is refused.
    if (hasLength) {
      Fail(400, "bad_request", "Content-Length beside Transfer-Encoding");
      return false;
    }
    part_ = Part::kChunkSize;
  } else if (hasLength) {
    // Twelve digits at most keep stoull from throwing for a value out of range.
    if (lengths.empty() || lengths.size() > 12 ||
        lengths.find_first_not_of("0123456789") != std::string::npos) {
      Fail(400, "bad_request", "Content-Length is not a number");
      return false;
    }
    bodyLeft_ = std::stoull(lengths);
    if (bodyLeft_ > limits_.maxBodyBytes) {
      Fail(413, "request_too_large", "the request body is too large");
      return false;
    }
    part_ = Part::kBody;
  } else {
    part_ = Part::kBody;  // no body: an empty one
    bodyLeft_ = 0;
  }
  // The client holds its body back until told to go on, so this matters only when a body is due.
  wantsContinue_ = Lower(request_.Header("Expect")) == "100-continue" &&
                   (part_ == Part::kChunkSize || bodyLeft_ > 0);
  return true;
}

// Takes what has arrived, up to what is due, and gives true once nothing is missing. With nothing
// due it gives true at once, so a request without a body completes without further bytes.
bool RequestParser::TakeBody() {
  size_t take = std::min(bodyLeft_, buffer_.size());
  request_.body.append(buffer_, 0, take);
  buffer_.erase(0, take);
  bodyLeft_ -= take;
  return bodyLeft_ == 0;
}

RequestParser::State RequestParser::Parse() {
  std::string line;
  while (state_ == State::kIncomplete) {
    if (!buffer_.empty()) started_ = true;
    switch (part_) {
      case Part::kRequestLine:
        if (!TakeLine(&line, limits_.maxLineBytes, 414, "uri_too_long")) return state_;
        if (line.empty()) {
          // Empty lines before a request are tolerated, but they count against its head.
          headerBytes_ += 2;
          if (headerBytes_ > limits_.maxHeaderBytes) {
            return Fail(400, "bad_request", "empty lines instead of a request");
          }
          continue;
        }
        if (!RequestLine(line)) return state_;
        part_ = Part::kHeaders;
        break;
      case Part::kHeaders:
        if (!TakeLine(&line, limits_.maxLineBytes, 431, "headers_too_large")) return state_;
        if (line.empty()) {
          if (!HeadComplete()) return state_;
        } else if (!HeaderLine(line, false)) {
          return state_;
        }
        break;
      case Part::kBody:
        if (!TakeBody()) return state_;
        state_ = State::kComplete;
        break;
      case Part::kChunkSize: {
        if (!TakeLine(&line, 256, 400, "bad_request")) return state_;
        // Anything after a semicolon is a chunk extension and is dropped: "1a;x=1" leaves "1a",
        // which is 1 * 16 + 10 = 26 bytes.
        std::string size = Trim(line.substr(0, line.find(';')));
        if (size.empty() || size.size() > 8) {
          return Fail(size.size() > 8 ? 413 : 400,
                      size.size() > 8 ? "request_too_large" : "bad_request",
                      "a chunk size is not a hexadecimal number");
        }
        size_t value = 0;
        for (char c : size) {
          if (HexDigit(c) < 0)
            return Fail(400, "bad_request", "a chunk size is not a hexadecimal number");
          value = value * 16 + static_cast<size_t>(HexDigit(c));
        }
        // Counts the chunks already taken together with the announced one, so the limit holds for
        // the whole body and is applied before the chunk's data are awaited.
        if (request_.body.size() + value > limits_.maxBodyBytes) {
          return Fail(413, "request_too_large", "the request body is too large");
        }
        bodyLeft_ = value;
        // A chunk of size 0 ends the body; trailers or a blank line follow it.
        part_ = value == 0 ? Part::kTrailers : Part::kChunkData;
        break;
      }
      case Part::kChunkData:
        if (!TakeBody()) return state_;
        part_ = Part::kChunkEnd;
        break;
      case Part::kChunkEnd:
        // The data must be followed directly by a line end. With a limit of 2, a longer run
        // without one fails instead of waiting for more.
        if (!TakeLine(&line, 2, 400, "bad_request")) return state_;
        if (!line.empty()) return Fail(400, "bad_request", "a chunk does not end with CR LF");
        part_ = Part::kChunkSize;
        break;
      case Part::kTrailers:
        if (!TakeLine(&line, limits_.maxLineBytes, 431, "headers_too_large")) return state_;
        if (line.empty()) {
          state_ = State::kComplete;
        } else if (!HeaderLine(line, true)) {
          return state_;
        }
        break;
    }
  }
  // When the body came along with the head, the client is no longer waiting for leave to send it.
  if (state_ == State::kComplete) wantsContinue_ = false;
  return state_;
}

}  // namespace cardlink
