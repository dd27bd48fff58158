/*
 * Reduces an absolute address to its scheme, host and port, so that two addresses of one origin
 * give the same string. The scheme and host are lower-cased, user info and path are dropped, and
 * leading zeros are stripped from the port. The default port of http, https, ws and wss is written
 * out.
 */
#include "shell/browser/origin.h"

#include <algorithm>

#include "shell/browser/ascii.h"

namespace telvoro::shell::ruffle {

std::optional<std::string> Origin(std::string_view address) {
  const auto schemeEnd = address.find("://");
  // No "://", or nothing before it, means there is no authority to take an origin from.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  const std::string scheme = ascii::Lower(address.substr(0, schemeEnd));
  const bool schemeOk = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  if (!schemeOk) return std::nullopt;
  std::string_view authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Anything up to the last '@' is user info, which is no part of the origin.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The port follows the last colon, unless that colon is inside an IPv6 literal.
  std::string_view host = authority, port;
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  std::string origin = scheme + "://" + ascii::Lower(host);
  if (port.empty()) {
    if (scheme == "http" || scheme == "ws") port = "80";
    if (scheme == "https" || scheme == "wss") port = "443";
  }
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

}  // namespace telvoro::shell::ruffle
