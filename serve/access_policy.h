// AccessPolicy: who may use the service. The card data are personal, and any web page the
// user opens can send requests to a service on the user's own machine, so every request is
// judged before it is routed:
//
// - Host: the request's Host header must name the service as it listens (127.0.0.1:PORT or
//   localhost:PORT, or the explicit remote address), compared without regard to case. A page
//   that had a name of its own resolve to 127.0.0.1 (DNS rebinding) sends its own name and is
//   refused.
// - Origin: a request that carries an Origin header is served only when that origin is the
//   service's own (its page) or on the allow-list, matched exactly. An allowed foreign origin
//   gets Access-Control-Allow-Origin naming it; a refused one gets 403 and no CORS header.
//   Never a wildcard.
// - Fetch metadata: a browser request marked Sec-Fetch-Site cross-site or same-site without an
//   allowed Origin (an image, script or frame loaded from another page, which carries no
//   Origin) is refused too, so that such a page cannot even start a read.
// - Preflight (OPTIONS): answered only for allowed foreign origins, with
//   Access-Control-Allow-Private-Network: true when the browser asked for it.
// Every answer carries Vary: Origin, since it depends on that header.
#ifndef CARDLINK_SERVE_ACCESS_POLICY_H_
#define CARDLINK_SERVE_ACCESS_POLICY_H_

#include <string>
#include <utility>
#include <vector>

namespace cardlink {

// The request headers that the policy reads; `has...` false when the header is absent.
struct RequestFacts {
  std::string method;
  bool hasHost = false;
  std::string host;
  bool hasOrigin = false;
  std::string origin;
  std::string fetchSite;              // Sec-Fetch-Site
  std::string requestPrivateNetwork;  // Access-Control-Request-Private-Network
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct AccessVerdict {
  bool allowed = false;
  bool preflight = false;  // an allowed preflight: answer 204 with `headers` and stop
  int status = 0;          // when refused: the HTTP status
  std::string code;        // when refused: the error code
  std::string message;     // when refused: why, in the run's language
  HeaderList headers;      // to add to the answer (CORS, Vary)
};

// What keeps an origin from matching what browsers send: a fact, which the command line says
// in the run's language and a settings file in its own words.
enum class OriginFault {
  kNone,
  kScheme,      // not http:// or https://
  kNoHost,      // no host, or one that begins with . or -
  kNotBare,     // a path, a wildcard, a trailing slash
  kUpperCase,   // browsers send origins in lower case
  kIpv6Form,    // not [address][:port]
  kBrackets,    // brackets around what is no IPv6 address
  kPort,        // not a number from 1 to 65535
  kSchemePort,  // the scheme's own port, which browsers leave out
};

// Why an origin cannot be used, in the run's language; `browsersForm` as CheckOrigin gave it.
std::string SayOriginFault(OriginFault fault, const std::string& browsersForm);

class AccessPolicy {
 public:
  // `hosts`: the host:port forms the service answers to; `origins`: the allowed foreign
  // origins (checked with CheckOrigin beforehand). The service's own origins are http://
  // followed by each of `hosts`.
  AccessPolicy(std::vector<std::string> hosts, std::vector<std::string> origins);

  AccessVerdict Judge(const RequestFacts& request) const;

  // Whether `origin` has the form scheme://host[:port] that browsers send: http or https,
  // a host, no path, no trailing slash, no wildcard; "null" is refused, since every sandboxed
  // frame and local file sends it. The fault, kNone when it has; for kUpperCase and
  // kSchemePort `browsersForm` is given the form browsers send instead.
  static OriginFault CheckOrigin(const std::string& origin, std::string* browsersForm);

 private:
  bool OwnOrigin(const std::string& origin) const;
  bool AllowedForeignOrigin(const std::string& origin) const;

  std::vector<std::string> hosts_;  // lower case
  std::vector<std::string> origins_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_ACCESS_POLICY_H_
