#include "web/address.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <libpsl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text/ascii.h"

namespace telvoro {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
  return ok ? ascii::Lower(scheme) : std::string();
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
  std::string origin = parsed->scheme + "://" + ascii::Lower(parsed->host);
  if (const std::optional<int> port = parsed->PortOrDefault()) origin += ":" + std::to_string(*port);
  return origin;
}

std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference) {
  if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) return std::nullopt;
  const UrlHandle url;
  if (url.url == nullptr) return std::nullopt;
  if (curl_url_set(url.url, CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  // Set on a handle that holds the base, a relative reference is read
  // against it, as curl reads a redirect's Location. A blank is escaped as
  // browsers escape it: curl 8 refuses it unless allowed, curl 7 did not.
  if (curl_url_set(url.url, CURLUPART_URL, std::string(reference).c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
    return std::nullopt;
  }
  return Part(url.url, CURLUPART_URL);
}

bool IsRefusedPort(int port) {
  static constexpr std::array<int, 83> kRefused = {
      0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,
      53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,
      123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,
      532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049,
      3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
  return std::find(kRefused.begin(), kRefused.end(), port) != kRefused.end();
}

namespace {

bool LocalIpv4(std::uint32_t a) {
  const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x00000000, 8) ||   // this network, the unspecified address
         in(0x0A000000, 8) ||   // 10/8
         in(0x64400000, 10) ||  // 100.64/10, carrier-grade
         in(0x7F000000, 8) ||   // loopback
         in(0xA9FE0000, 16) ||  // link-local
         in(0xAC100000, 12) ||  // 172.16/12
         in(0xC0A80000, 16);    // 192.168/16
}

}  // namespace

bool IsLocalNetworkAddress(std::string_view numeric) {
  const std::string text(numeric);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return LocalIpv4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  const std::uint8_t* b = v6.s6_addr;
  static constexpr std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(b, kMapped, 12) == 0) {
    return LocalIpv4((std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) | (std::uint32_t{b[14]} << 8) | b[15]);
  }
  static constexpr std::uint8_t kZero[15] = {};
  if (std::memcmp(b, kZero, 15) == 0 && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
  if ((b[0] & 0xfe) == 0xfc) return true;                                           // fc00::/7
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;                          // fe80::/10
  return false;
}

bool SameSite(std::string_view host, std::string_view other) {
  const auto clean = [](std::string_view h) {
    std::string out = ascii::Lower(h);
    if (!out.empty() && out.back() == '.') out.pop_back();
    if (out.size() > 2 && out.front() == '[' && out.back() == ']') out = out.substr(1, out.size() - 2);
    return out;
  };
  const std::string a = clean(host), b = clean(other);
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  // An address is a site of its own: no domain is registered under it.
  in_addr v4{};
  in6_addr v6{};
  for (const std::string* h : {&a, &b}) {
    if (inet_pton(AF_INET, h->c_str(), &v4) == 1 || inet_pton(AF_INET6, h->c_str(), &v6) == 1) return false;
  }
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  if (list == nullptr) return false;
  const char* da = psl_registrable_domain(list, a.c_str());
  const char* db = psl_registrable_domain(list, b.c_str());
  return da != nullptr && db != nullptr && std::strcmp(da, db) == 0;
}

}  // namespace telvoro
