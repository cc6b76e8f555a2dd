// Who may use the service: the table of hosts, origins and preflights.
#include "serve/access_policy.h"

#include <string>

#include "gtest/gtest.h"

namespace cardlink {
namespace {

// Serves both as an entry of the allow-list and as the expected Access-Control-Allow-Origin value,
// so the tests compare the header with the very text that was allowed.
const char kAllowed[] = "https://checkin.example.com";

AccessPolicy Policy() {
  return AccessPolicy({"127.0.0.1:18089", "localhost:18089"}, {kAllowed, "http://127.0.0.1:3000"});
}

// Gives the first header of that exact name. The "(none)" mark keeps an absent header apart from
// one with an empty value, which lets a table row demand absence.
std::string Header(const AccessVerdict& verdict, const std::string& name) {
  for (const auto& header : verdict.headers) {
    if (header.first == name) return header.second;
  }
  return "(none)";
}

// One request and the verdict expected for it. An allowed verdict keeps its default status 0 and
// empty code, so 0 in `status` stands for "allowed" and is also the value compared.
struct Case {
  const char* what;
  const char* method;
  const char* host;    // nullptr: no Host header
  const char* origin;  // nullptr: no Origin header
  const char* fetchSite;
  const char* privateNetwork;
  int status;  // 0: allowed
  const char* code;
  const char* allowOrigin;  // Access-Control-Allow-Origin, "(none)" when absent
};

TEST(AccessPolicy, JudgesHostsOriginsAndPreflights) {
  // Rows that share the code origin_not_allowed reach it by different branches: an Origin off the
  // list, no Origin but a cross-site fetch, and a preflight without a foreign origin. The
  // rebinding row with an allowed origin expects host_not_allowed, which pins the order of the
  // checks: Host is judged before Origin.
  const Case cases[] = {
      {"own page, no origin", "GET", "127.0.0.1:18089", nullptr, "", "", 0, "", "(none)"},
      {"localhost, any case", "GET", "LocalHost:18089", nullptr, "", "", 0, "", "(none)"},
      {"own origin posts", "POST", "127.0.0.1:18089", "http://127.0.0.1:18089", "same-origin", "",
       0, "", "(none)"},
      {"allowed origin", "POST", "127.0.0.1:18089", kAllowed, "cross-site", "", 0, "", kAllowed},
      {"allowed loopback origin", "GET", "localhost:18089", "http://127.0.0.1:3000", "same-site",
       "", 0, "", "http://127.0.0.1:3000"},
      {"refused origin", "POST", "127.0.0.1:18089", "https://evil.example", "cross-site", "", 403,
       "origin_not_allowed", "(none)"},
      {"no prefix match", "GET", "127.0.0.1:18089", "https://checkin.example.com.evil.example",
       "cross-site", "", 403, "origin_not_allowed", "(none)"},
      {"no case folding", "GET", "127.0.0.1:18089", "https://CHECKIN.example.com", "", "", 403,
       "origin_not_allowed", "(none)"},
      {"origin null", "GET", "127.0.0.1:18089", "null", "cross-site", "", 403, "origin_not_allowed",
       "(none)"},
      {"own page on another port", "GET", "127.0.0.1:18089", "http://127.0.0.1:18090", "", "", 403,
       "origin_not_allowed", "(none)"},
      {"subresource of another site", "GET", "127.0.0.1:18089", nullptr, "cross-site", "", 403,
       "origin_not_allowed", "(none)"},
      {"typed into the address bar", "GET", "127.0.0.1:18089", nullptr, "none", "", 0, "",
       "(none)"},
      {"rebinding name", "GET", "attacker.example:18089", nullptr, "", "", 403, "host_not_allowed",
       "(none)"},
      {"rebinding with allowed origin", "POST", "attacker.example:18089", kAllowed, "", "", 403,
       "host_not_allowed", "(none)"},
      {"wrong port", "GET", "127.0.0.1:80", nullptr, "", "", 403, "host_not_allowed", "(none)"},
      {"no port", "GET", "localhost", nullptr, "", "", 403, "host_not_allowed", "(none)"},
      {"no Host", "GET", nullptr, nullptr, "", "", 403, "host_not_allowed", "(none)"},
      {"preflight allowed", "OPTIONS", "127.0.0.1:18089", kAllowed, "", "", 0, "", kAllowed},
      {"preflight refused", "OPTIONS", "127.0.0.1:18089", "https://evil.example", "", "true", 403,
       "origin_not_allowed", "(none)"},
      {"preflight without origin", "OPTIONS", "127.0.0.1:18089", nullptr, "", "", 403,
       "origin_not_allowed", "(none)"},
  };
  AccessPolicy policy = Policy();
  for (const Case& c : cases) {
    RequestFacts facts;
    facts.method = c.method;
    // A null pointer becomes an absent header, flag false and text empty. Building a std::string
    // from a null pointer is undefined, hence the guarded conversions.
    facts.hasHost = c.host != nullptr;
    facts.host = c.host ? c.host : "";
    facts.hasOrigin = c.origin != nullptr;
    facts.origin = c.origin ? c.origin : "";
    facts.fetchSite = c.fetchSite;
    facts.requestPrivateNetwork = c.privateNetwork;
    AccessVerdict verdict = policy.Judge(facts);
    EXPECT_EQ(verdict.allowed, c.status == 0) << c.what;
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.code, c.code) << c.what;
    EXPECT_EQ(Header(verdict, "Access-Control-Allow-Origin"), c.allowOrigin) << c.what;
    // Checked for refusals as well as for allowed requests: a cache that stored an answer without
    // Vary could hand it to a page of another origin.
    EXPECT_EQ(Header(verdict, "Vary"), "Origin") << c.what;
    // A refusal must not carry the preflight grants either. For the refused OPTIONS rows this
    // shows that Judge returned before adding them.
    if (c.status != 0) {
      EXPECT_EQ(Header(verdict, "Access-Control-Allow-Methods"), "(none)") << c.what;
    }
  }
}

// Judges the same preflight twice with one field changed in between. Judge is const and works from
// the facts alone, so the change in the answer comes from `requestPrivateNetwork`.
TEST(AccessPolicy, PreflightAllowsPrivateNetworkOnlyWhenAsked) {
  AccessPolicy policy = Policy();
  RequestFacts facts;
  facts.method = "OPTIONS";
  facts.hasHost = true;
  facts.host = "127.0.0.1:18089";
  facts.hasOrigin = true;
  facts.origin = kAllowed;
  AccessVerdict plain = policy.Judge(facts);
  EXPECT_TRUE(plain.preflight);
  EXPECT_EQ(Header(plain, "Access-Control-Allow-Methods"), "GET, POST");
  EXPECT_EQ(Header(plain, "Access-Control-Allow-Private-Network"), "(none)");
  facts.requestPrivateNetwork = "true";
  AccessVerdict asked = policy.Judge(facts);
  EXPECT_TRUE(asked.preflight);
  EXPECT_EQ(Header(asked, "Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(Header(asked, "Access-Control-Allow-Origin"), kAllowed);
}

// Each row pairs an origin with whether CheckOrigin must accept it. The port rows sit at the
// edges: 0 is below the range, 65536 is one above it, 08443 fails for its leading zero, and 443 is
// refused with https while 8443 passes.
TEST(AccessPolicy, OriginsOnTheCommandLineMustBeExact) {
  const std::pair<const char*, bool> cases[] = {
      {"https://checkin.example.com", true},
      {"http://127.0.0.1:3000", true},
      {"http://[::1]:3000", true},
      {"*", false},
      {"null", false},
      {"https://*.example.com", false},
      {"https://example.com/", false},
      {"https://example.com/path", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"https://", false},
      // Forms no browser sends, so that they would match nothing.
      {"https://Checkin.example.com", false},
      {"https://checkin.example.com:443", false},
      {"http://127.0.0.1:80", false},
      {"https://checkin.example.com:8443", true},
      {"https://[", false},
      {"https://[::1", false},
      {"https://[::1]x", false},
      {"https://a]b", false},
      {"https://example.com:", false},
      {"https://example.com:0", false},
      {"https://example.com:65536", false},
      {"https://example.com:08443", false},
      {"https://[::1]:8443", true},
  };
  for (const auto& c : cases) {
    std::string browsersForm;
    const OriginFault fault = AccessPolicy::CheckOrigin(c.first, &browsersForm);
    EXPECT_EQ(fault == OriginFault::kNone, c.second) << c.first;
    // Ties the two functions together: an accepted origin must yield an empty message and each
    // faulty one some text, so a fault without wording fails here.
    EXPECT_EQ(SayOriginFault(fault, browsersForm).empty(), c.second) << c.first;
  }
}

}  // namespace
}  // namespace cardlink
