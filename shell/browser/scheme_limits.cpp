/*
 * Checks on requests of the scheme: whether an address carries a query, which Origin values are
 * echoed back, and per-view counters. The counters cap Ruffle starts per page and concurrent
 * streams of each large file. StartStream and StreamEnded are paired per stream, while NewPage
 * resets only the Ruffle count.
 */
#include "shell/browser/scheme_limits.h"

#include <algorithm>

namespace telvoro::shell::ruffle {

bool HasQuery(std::string_view address) {
  // Only a '?' before the first '#' counts, so "x.js#a?b" has no query.
  return address.substr(0, address.find('#')).find('?') != std::string_view::npos;
}

std::optional<std::string> AllowedOrigin(std::optional<std::string_view> requestOrigin) {
  if (!requestOrigin) return std::nullopt;
  const std::string_view origin = *requestOrigin;
  if (origin == "null") return std::string(origin);
  // A serialized origin: a scheme, "://", a host (a name, an IPv4 or a
  // bracketed IPv6 address) and perhaps a port; no path, no user, no spaces.
  const auto schemeEnd = origin.find("://");
  // The character sets below exclude '/', '@', spaces, CR, LF, commas, NUL and uppercase, so a
  // path, a user part or extra header text never passes.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0 || origin.size() > 300) return std::nullopt;
  const std::string_view scheme = origin.substr(0, schemeEnd), authority = origin.substr(schemeEnd + 3);
  const auto lowerLetter = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!lowerLetter(scheme.front()) || !std::all_of(scheme.begin(), scheme.end(), [&](char c) {
        return lowerLetter(c) || digit(c) || c == '+' || c == '-' || c == '.';
      }))
    return std::nullopt;
  if (authority.empty() || !std::all_of(authority.begin(), authority.end(), [&](char c) {
        return lowerLetter(c) || digit(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']' || c == '_';
      }))
    return std::nullopt;
  return std::string(origin);
}

bool SchemeShare::StartRuffle() {
  if (ruffles_ >= kRuffles) return false;
  ++ruffles_;
  return true;
}

bool SchemeShare::StartStream(const std::string& name, std::int64_t size) {
  // Files under 1 MiB pass without being counted. A negative size, meaning unknown, is treated as
  // large.
  if (size >= 0 && size < kLargeFile) return true;
  int& streaming = streams_[name];
  if (streaming >= kStreamsOfAFile) return false;
  ++streaming;
  return true;
}

void SchemeShare::StreamEnded(const std::string& name) {
  const auto it = streams_.find(name);
  if (it == streams_.end()) return;
  // Unknown names are ignored and an entry is dropped when it reaches zero, so counts never go
  // negative.
  if (--it->second <= 0) streams_.erase(it);
}

}  // namespace telvoro::shell::ruffle
