// The service's request parser over any bytes, as a client may send them: whatever comes, a
// request it takes keeps within the limits, and the bytes give the same requests whether they
// come whole or in two pieces (the first byte chooses where the cut falls).
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "serve/http_request.h"

namespace {

struct Parsed {
  std::vector<std::string> requests;  // method, target, body of each request taken
  int failure = 0;                    // the status of the refusal that ended them, or 0
};

Parsed ParseAll(const std::string& bytes, size_t cut) {
  cardlink::RequestLimits limits;
  cardlink::RequestParser parser(limits);
  Parsed parsed;
  using State = cardlink::RequestParser::State;
  State state = parser.Feed(bytes.data(), cut);
  for (int round = 0; round < 2; ++round) {
    while (state == State::kComplete) {
      const cardlink::HttpRequest& request = parser.request();
      FUZZ_CHECK(request.body.size() <= limits.maxBodyBytes);
      FUZZ_CHECK(request.headers.size() <= limits.maxHeaderCount);
      FUZZ_CHECK(!request.path.empty() && (request.path[0] == '/' || request.path == "*"));
      parsed.requests.push_back(request.method + " " + request.target + " " + request.body);
      state = parser.Next();
    }
    if (state == State::kFailed) {
      FUZZ_CHECK(parser.error().status >= 400 && !parser.error().code.empty());
      parsed.failure = parser.error().status;
      return parsed;
    }
    if (round == 0) state = parser.Feed(bytes.data() + cut, bytes.size() - cut);
  }
  return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  Parsed whole = ParseAll(bytes, bytes.size());
  Parsed pieces = ParseAll(bytes, cut);
  FUZZ_CHECK(whole.requests == pieces.requests);
  FUZZ_CHECK(whole.failure == pieces.failure);
  return 0;
}
