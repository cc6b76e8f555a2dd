// The request parser: what a client can send, and what each gives, fed whole and byte by byte.
#include "serve/http_request.h"

#include <string>

#include "gtest/gtest.h"

namespace cardlink {
namespace {

using State = RequestParser::State;

std::string Repeat(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

// The empty line that ends a head is left out, so a case can add header lines of its own and has
// to send the closing "\r\n" itself.
const std::string kHead = "POST /api/v1/read?type=1 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n";

// `status` is compared only for kFailed and `body` only for kComplete; elsewhere a case fills in 0
// and "", which nothing looks at. `bytes` is a std::string with a length, so a NUL appended as a
// char is sent like any other byte.
struct Case {
  const char* name;
  std::string bytes;
  State state;
  int status;        // when failed
  std::string body;  // when complete
};

// Each case goes to two fresh parsers, as one Feed() and as one Feed() per byte, and both must end
// alike: a verdict must not depend on where the reads split the bytes. The limit cases go just
// over the defaults. Four chunks of 256 bytes make exactly 1024, so the size line of a fifth chunk
// is enough for 413. Five header lines of a little over 4000 bytes pass 16384 where four would
// not.
TEST(RequestParser, TableOfRequests) {
  const Case cases[] = {
      {"get", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", State::kComplete, 0, ""},
      {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", State::kComplete, 0, ""},
      {"post without a body is an empty body", kHead + "\r\n", State::kComplete, 0, ""},
      {"content length", kHead + "Content-Length: 3\r\n\r\nabc", State::kComplete, 0, "abc"},
      {"body still to come", kHead + "Content-Length: 3\r\n\r\nab", State::kIncomplete, 0, ""},
      {"chunked", kHead + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
       State::kComplete, 0, "abcde"},
      {"chunked with a trailer",
       kHead + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX-T: 1\r\n\r\n", State::kComplete,
       0, "a"},
      {"head not ended", "GET / HTTP/1.1\r\nHost: a\r\n", State::kIncomplete, 0, ""},
      // Limits.
      {"body over the limit by length", kHead + "Content-Length: 1025\r\n\r\n", State::kFailed, 413,
       ""},
      {"body at the limit", kHead + "Content-Length: 1024\r\n\r\n" + std::string(1024, 'x'),
       State::kComplete, 0, std::string(1024, 'x')},
      {"chunked body over the limit",
       kHead + "Transfer-Encoding: chunked\r\n\r\n" +
           Repeat("100\r\n" + std::string(256, 'x') + "\r\n", 4) + "1\r\n",
       State::kFailed, 413, ""},
      {"one huge chunk", kHead + "Transfer-Encoding: chunked\r\n\r\nffffffffff\r\n", State::kFailed,
       413, ""},
      {"endless chunk-size line",
       kHead + "Transfer-Encoding: chunked\r\n\r\n" + std::string(300, '1'), State::kFailed, 400,
       ""},
      {"trailers count as headers",
       kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\n" + Repeat("X: 1\r\n", 70), State::kFailed,
       431, ""},
      {"header lines by count", "GET / HTTP/1.1\r\n" + Repeat("X: 1\r\n", 65), State::kFailed, 431,
       ""},
      {"64 header lines are taken", "GET / HTTP/1.1\r\n" + Repeat("X: 1\r\n", 64) + "\r\n",
       State::kComplete, 0, ""},
      {"header lines by size",
       "GET / HTTP/1.1\r\n" + Repeat("X: " + std::string(4000, 'v') + "\r\n", 5), State::kFailed,
       431, ""},
      {"one endless header line", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'v'), State::kFailed,
       431, ""},
      {"endless request line", "GET /" + std::string(9000, 'a'), State::kFailed, 414, ""},
      {"endless empty lines", Repeat("\r\n", 9000), State::kFailed, 400, ""},
      // What the service does not guess at.
      {"two lengths that differ", kHead + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
       State::kFailed, 400, ""},
      // One request, read one way by every reader: each field that says where it goes or where
      // it ends once, and no value a reader could cut short or split.
      {"two lengths alike", kHead + "Content-Length: 1\r\nContent-Length: 1\r\n\r\na",
       State::kFailed, 400, ""},
      {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", State::kFailed, 400, ""},
      {"two Host lines alike, in two cases", "GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n",
       State::kFailed, 400, ""},
      {"two Transfer-Encoding lines",
       kHead + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       State::kFailed, 400, ""},
      {"another coding on a line of its own",
       kHead + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n", State::kFailed, 400,
       ""},
      {"a bare CR in a value", "GET / HTTP/1.1\r\nHost: a\rX-Evil: 1\r\n\r\n", State::kFailed, 400,
       ""},
      {"a bare CR ending a value", "GET / HTTP/1.1\r\nHost: a\r\r\n\r\n", State::kFailed, 400, ""},
      {"a NUL in a value", std::string("GET / HTTP/1.1\r\nHost: a") + '\0' + "b\r\n\r\n",
       State::kFailed, 400, ""},
      {"a NUL in a trailer",
       kHead + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: a" + '\0' + "\r\n\r\n", State::kFailed,
       400, ""},
      {"a NUL in the target", std::string("GET /a") + '\0' + "b HTTP/1.1\r\n\r\n", State::kFailed,
       400, ""},
      {"a tab in a value is a value's", "GET / HTTP/1.1\r\nHost: a\r\nX: 1\t2\r\n\r\n",
       State::kComplete, 0, ""},
      {"length beside chunked", kHead + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       State::kFailed, 400, ""},
      {"another coding", kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n", State::kFailed, 400,
       ""},
      {"length not a number", kHead + "Content-Length: -1\r\n\r\n", State::kFailed, 400, ""},
      {"folded line", "GET / HTTP/1.1\r\nX: 1\r\n  more\r\n\r\n", State::kFailed, 400, ""},
      {"no colon", "GET / HTTP/1.1\r\nX 1\r\n\r\n", State::kFailed, 400, ""},
      {"space in the name", "GET / HTTP/1.1\r\nX Y: 1\r\n\r\n", State::kFailed, 400, ""},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\n", State::kFailed, 400, ""},
      {"absolute target", "GET http://a/ HTTP/1.1\r\n\r\n", State::kFailed, 400, ""},
      {"bad chunk end", kHead + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", State::kFailed,
       400, ""},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      RequestParser parser;
      State state = State::kIncomplete;
      if (byteByByte) {
        // Only the state after the last byte is kept, so a case that fails early also checks that
        // the failure stays: the bytes fed after it must neither revive the parser nor start
        // another request.
        for (char byte : c.bytes) state = parser.Feed(&byte, 1);
      } else {
        state = parser.Feed(c.bytes.data(), c.bytes.size());
      }
      // The trace lasts to the end of this round of the loop, so each check below names its case
      // and the way it was fed.
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", whole"));
      // A wrong state leaves the whole test at once, since the status and body checks mean nothing
      // then; the cases after it do not run.
      ASSERT_EQ(state, c.state);
      if (state == State::kFailed) {
        EXPECT_EQ(parser.error().status, c.status);
      }
      if (state == State::kComplete) {
        EXPECT_EQ(parser.request().body, c.body);
      }
    }
  }
}

// Two requests arrive in one Feed(), and the second has to come out of Next() with no further
// bytes. The Content-Length of 2 ends the first body after "ok", so the "GET" right behind it
// belongs to the next request.
TEST(RequestParser, ReadsTheRequestAndKeepsWhatFollows) {
  RequestParser parser;
  std::string two =
      "POST /api/v1/read?type=1&readSn=%31%32&x HTTP/1.1\r\nhost: A\r\nConnection: close\r\n"
      "Content-Length: 2\r\n\r\nokGET /next HTTP/1.0\r\n\r\n";
  ASSERT_EQ(parser.Feed(two.data(), two.size()), State::kComplete);
  // A reference into the parser, not a copy: Next() replaces what it shows, so everything about
  // the first request is checked before that call.
  const HttpRequest& first = parser.request();
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/api/v1/read");
  // An ASSERT, because the lines below index the vector. The three are type=1, readSn, whose
  // %31%32 decodes to "12", and x, which has no '=' and is kept with an empty value.
  ASSERT_EQ(first.params.size(), 3u);
  EXPECT_EQ(first.params[1], std::make_pair(std::string("readSn"), std::string("12")));
  EXPECT_EQ(first.params[2], std::make_pair(std::string("x"), std::string("")));
  // Sent as "host" and asked for as "HOST": the name matches in any case, while the value keeps
  // its own.
  EXPECT_EQ(first.Header("HOST"), "A");
  // The "Connection: close" line overrides the HTTP/1.1 default of staying open.
  EXPECT_FALSE(first.keepAlive);
  EXPECT_EQ(first.body, "ok");
  ASSERT_EQ(parser.Next(), State::kComplete);
  EXPECT_EQ(parser.request().path, "/next");
  EXPECT_FALSE(parser.request().keepAlive);  // HTTP/1.0 without keep-alive
  // With both requests used up the parser waits again, and started() is false. The server relies
  // on that to tell an idle connection, which it may close silently, from a request that stopped
  // halfway and is answered with 408.
  EXPECT_EQ(parser.Next(), State::kIncomplete);
  EXPECT_FALSE(parser.started());
}

// Method names are case-sensitive, so "head" is not HEAD and its answer keeps the body.
TEST(RequestParser, OnlyTheAnswerToAHeadRequestGoesWithoutItsBody) {
  const std::pair<const char*, bool> cases[] = {
      {"HEAD", false}, {"GET", true}, {"POST", true}, {"OPTIONS", true}, {"head", true}};
  for (const auto& c : cases) {
    RequestParser parser;
    std::string bytes = std::string(c.first) + " /api/v1/status HTTP/1.1\r\nHost: a\r\n\r\n";
    ASSERT_EQ(parser.Feed(bytes.data(), bytes.size()), State::kComplete) << c.first;
    EXPECT_EQ(parser.request().AnswerHasBody(), c.second) << c.first;
  }
}

// The flag holds between the end of the head and the end of the body. Here the head announces 2
// bytes and none has come, so the client may be waiting for the go-ahead; once "ok" is in, the
// final answer is due instead.
TEST(RequestParser, AsksForContinueOnlyWhileABodyIsToCome) {
  RequestParser parser;
  std::string head = kHead + "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n";
  ASSERT_EQ(parser.Feed(head.data(), head.size()), State::kIncomplete);
  EXPECT_TRUE(parser.WantsContinue());
  ASSERT_EQ(parser.Feed("ok", 2), State::kComplete);
  EXPECT_FALSE(parser.WantsContinue());
}

}  // namespace
}  // namespace cardlink
