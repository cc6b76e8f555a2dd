/*
 * Decides whether a request may be served and which headers its answer carries. The constructor
 * keeps the host forms in lower case and the foreign origins as given. Judge then checks Host,
 * Origin, fetch metadata and preflight in that order, and the first check that fails returns a
 * verdict built by Refuse. CheckOrigin and SayOriginFault stand apart from that path: they test an
 * entry meant for the origin list and put its fault into words, and they belong before
 * construction, since the constructor checks nothing.
 */
#include "serve/access_policy.h"

#include <algorithm>
#include <cctype>

#include "session/texts.h"

namespace cardlink {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Leaves `allowed` and `preflight` at their false defaults. Vary is the one header set, so a page
// of another origin gets no Access-Control-Allow-Origin with which to read the refusal.
AccessVerdict Refuse(int status, const char* code, Text message) {
  AccessVerdict verdict;
  verdict.status = status;
  verdict.code = code;
  verdict.message = Say(message);
  verdict.headers = {{"Vary", "Origin"}};
  return verdict;
}

}  // namespace

std::string SayOriginFault(OriginFault fault, const std::string& browsersForm) {
  switch (fault) {
    case OriginFault::kNone:
      break;
    case OriginFault::kScheme:
      return Say(Text::kServeOriginScheme);
    case OriginFault::kNoHost:
      return Say(Text::kServeOriginNoHost);
    case OriginFault::kNotBare:
      return Say(Text::kServeOriginNotBare);
    case OriginFault::kUpperCase:
      return Say(Text::kServeOriginUpperCase, {browsersForm});
    case OriginFault::kIpv6Form:
      return Say(Text::kServeOriginIpv6Form);
    case OriginFault::kBrackets:
      return Say(Text::kServeOriginBrackets);
    case OriginFault::kPort:
      return Say(Text::kServeOriginPort);
    case OriginFault::kSchemePort:
      return Say(Text::kServeOriginSchemePort, {browsersForm});
  }
  return std::string();
}

AccessPolicy::AccessPolicy(std::vector<std::string> hosts, std::vector<std::string> origins)
    : origins_(std::move(origins)) {
  // Judge lowers the request's host before the lookup, so the stored forms must be lower case too;
  // an entry kept as LocalHost:18089 would never match.
  for (std::string& host : hosts) hosts_.push_back(Lower(host));
}

OriginFault AccessPolicy::CheckOrigin(const std::string& origin, std::string* browsersForm) {
  size_t scheme = origin.find("://");
  std::string name = scheme == std::string::npos ? "" : origin.substr(0, scheme);
  if (name != "http" && name != "https") {
    return OriginFault::kScheme;
  }
  std::string rest = origin.substr(scheme + 3);
  if (rest.empty()) {
    return OriginFault::kNoHost;
  }
  for (char c : rest) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
          c == '[' || c == ']')) {
      return OriginFault::kNotBare;
    }
  }
  // Browsers send the origin as they serialise it; a form they never send matches nothing.
  if (Lower(origin) != origin) {
    *browsersForm = Lower(origin);
    return OriginFault::kUpperCase;
  }
  std::string host = rest;
  std::string port;
  bool hasPort = false;
  if (rest[0] == '[') {
    size_t close = rest.find(']');
    bool hex = close != std::string::npos && close > 2;
    for (size_t i = 1; hex && i < close; ++i) {
      hex = std::isxdigit(static_cast<unsigned char>(rest[i])) || rest[i] == ':';
    }
    // The first colon must lie inside the brackets: in [12]:80 the bracket closes at 3 and the
    // colon is at 4, so it is refused. In [::1]:8443 the bracket closes at 4, a colon follows at 5
    // and the port is read from 6.
    if (!hex || rest.find(':') > close || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      return OriginFault::kIpv6Form;
    }
    host = rest.substr(0, close + 1);
    hasPort = close + 1 < rest.size();
    if (hasPort) port = rest.substr(close + 2);
  } else if (rest.find_first_of("[]") != std::string::npos) {
    return OriginFault::kBrackets;
  } else if (rest.find(':') != std::string::npos) {
    // Cutting at the first colon sends ::1 without brackets to kNoHost, as its host is empty, and
    // a:1:2 to kPort, as its port is 1:2.
    host = rest.substr(0, rest.find(':'));
    port = rest.substr(rest.find(':') + 1);
    hasPort = true;
  }
  if (host.empty() || host.front() == '.' || host.front() == '-') {
    return OriginFault::kNoHost;
  }
  if (hasPort) {
    // The conversion comes last: by then the port is one to five digits, so stoi cannot throw and
    // the largest value, 99999, fits an int.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || port[0] == '0' ||
        std::stoi(port) > 65535) {
      return OriginFault::kPort;
    }
    if ((name == "https" && port == "443") || (name == "http" && port == "80")) {
      *browsersForm = name + "://" + host;
      return OriginFault::kSchemePort;
    }
  }
  return OriginFault::kNone;
}

bool AccessPolicy::OwnOrigin(const std::string& origin) const {
  return std::any_of(hosts_.begin(), hosts_.end(), [&](const std::string& host) {
    return EqualsIgnoringCase(origin, "http://" + host);
  });
}

bool AccessPolicy::AllowedForeignOrigin(const std::string& origin) const {
  // Exact: browsers send the origin serialised in lower case, and so must the list hold it.
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

AccessVerdict AccessPolicy::Judge(const RequestFacts& request) const {
  if (!request.hasHost ||
      std::find(hosts_.begin(), hosts_.end(), Lower(request.host)) == hosts_.end()) {
    return Refuse(403, "host_not_allowed", Text::kServeHostNotAllowed);
  }
  bool own = request.hasOrigin && OwnOrigin(request.origin);
  bool foreign = request.hasOrigin && !own && AllowedForeignOrigin(request.origin);
  if (request.hasOrigin && !own && !foreign) {
    return Refuse(403, "origin_not_allowed", Text::kServeOriginNotAllowed);
  }
  // Fetch metadata counts only when there is no Origin to judge by. An empty value (a client that
  // sends none), "none" and "same-origin" pass.
  if (!request.hasOrigin &&
      (request.fetchSite == "cross-site" || request.fetchSite == "same-site")) {
    return Refuse(403, "origin_not_allowed", Text::kServeSiteWithoutOrigin);
  }
  AccessVerdict verdict;
  verdict.allowed = true;
  if (foreign) verdict.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
  verdict.headers.emplace_back("Vary", "Origin");
  if (request.method == "OPTIONS") {
    // An OPTIONS request from the service's own page, or without an Origin, ends here too; the
    // headers gathered so far are dropped with the verdict that held them.
    if (!foreign) {
      return Refuse(403, "origin_not_allowed", Text::kServePreflightRefused);
    }
    verdict.preflight = true;
    verdict.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST");
    verdict.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
    verdict.headers.emplace_back("Access-Control-Max-Age", "600");
    if (EqualsIgnoringCase(request.requestPrivateNetwork, "true")) {
      verdict.headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    }
  }
  return verdict;
}

}  // namespace cardlink
