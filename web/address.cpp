#include "web/address.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>

namespace telvoro {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() {
    if (url != nullptr) curl_url_cleanup(url);
  }
};

// Browsers keep a query that is there but empty ("/x?"), and so does the
// request line a server reads: it is another address than "/x". curl 7.88
// keeps it; curl 8.8 and later drop it unless asked. An empty fragment goes to
// no server and names nothing in the page, and no curl keeps it unasked: it
// is dropped with either.
#ifdef CURLU_GET_EMPTY
constexpr unsigned kKeepEmptyQuery = CURLU_GET_EMPTY;
#else
constexpr unsigned kKeepEmptyQuery = 0;
#endif

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::optional<int> Address::PortOrDefault() const {
  if (port) return port;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

std::string AddressScheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsLetter(address.front())) return {};
  const std::string_view scheme = address.substr(0, colon);
  const bool ok = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  return ok ? LowerAscii(scheme) : std::string();
}

std::optional<Address> ParseAddress(std::string_view address, AddressError* error) {
  const auto fail = [&](AddressError why) -> std::optional<Address> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (error != nullptr) *error = AddressError::kNone;
  Address out;
  out.scheme = AddressScheme(address);
  if (out.scheme.empty() || address.substr(out.scheme.size() + 1, 2) != "//") return fail(AddressError::kNotAbsolute);
  // curl reads a C string: a zero byte would hide what follows it.
  if (address.find('\0') != std::string_view::npos) return fail(AddressError::kMalformed);
  const std::string_view afterMarker = address.substr(out.scheme.size() + 3);
  if (afterMarker.empty() || afterMarker.front() == '/') {
    out.rest = afterMarker;
    return out;
  }

  const UrlHandle parsed;
  if (parsed.url == nullptr) return fail(AddressError::kMalformed);
  // The path stays as the page wrote it (no dot segment taken out, nothing
  // escaped), so that the request asks for what the page named. Any scheme:
  // our Ruffle scheme's pages have an origin too.
  const CURLUcode code = curl_url_set(parsed.url, CURLUPART_URL, std::string(address).c_str(),
                                      CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE);
  if (code == CURLUE_BAD_PORT_NUMBER) return fail(AddressError::kBadPort);
  if (code != CURLUE_OK) return fail(AddressError::kMalformed);
  std::optional<std::string> host = Part(parsed.url, CURLUPART_HOST);
  if (!host || host->empty()) return fail(AddressError::kMalformed);
  out.host = std::move(*host);
  if (const std::optional<std::string> port = Part(parsed.url, CURLUPART_PORT)) {
    int number = 0;
    const char* last = port->data() + port->size();
    const auto [end, status] = std::from_chars(port->data(), last, number);
    if (status != std::errc() || end != last || number < 0 || number > 65535) return fail(AddressError::kBadPort);
    out.port = number;
  }
  out.rest = Part(parsed.url, CURLUPART_PATH).value_or("/");
  if (out.rest.empty()) out.rest = "/";
  if (const std::optional<std::string> query = Part(parsed.url, CURLUPART_QUERY, kKeepEmptyQuery)) out.rest += "?" + *query;
  if (const std::optional<std::string> fragment = Part(parsed.url, CURLUPART_FRAGMENT)) out.rest += "#" + *fragment;
  return out;
}

bool IsWebAddress(std::string_view address) {
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return false;
  const std::optional<Address> parsed = ParseAddress(address);
  return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host.empty();
}

std::optional<std::string> Origin(std::string_view address) {
  const std::optional<Address> parsed = ParseAddress(address);
  if (!parsed || parsed->host.empty()) return std::nullopt;
  std::string origin = parsed->scheme + "://" + LowerAscii(parsed->host);
  if (const std::optional<int> port = parsed->PortOrDefault()) origin += ":" + std::to_string(*port);
  return origin;
}

}  // namespace telvoro
