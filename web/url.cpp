// Address parts as the request uses them, read by the one address parser
// (web/address.h) out of whatever text the caller holds: a paste, a page's
// attribute, an address without a scheme.

#include <optional>
#include <string>

#include "text/text.h"
#include "web/address.h"
#include "web/web_request.h"

namespace telvoro {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text as an absolute http or https address. Its scheme marker is the first
// "://" with no "/" in front of it: whatever was pasted before the scheme
// (" http://", "视频地址：http://") is passed over, while an "http://" in the
// query of an address without a scheme ("a.b.c/?u=http://d.e/") is not taken
// for one. Find steps over two-byte characters as units. Any scheme but https
// is read as http, as the request makes of it; a marker with no letter in front
// of it ("://h", "地址：://h") names no scheme, and the text no address.
std::optional<std::string> AsWebAddress(const Text& text) {
  int marker = Find(text, "://");
  if (marker != -1 && Find(text, "/") < marker) marker = -1;
  if (marker == -1) return "http://" + text.bytes();
  const std::string& bytes = text.bytes();
  const auto at = static_cast<std::size_t>(marker) - 1;  // 0-based
  if (at == 0 || !IsAsciiLetter(bytes[at - 1])) return std::nullopt;
  const bool secure = marker > 5 && ToLower(Mid(text, marker - 5, 5)) == Text("https");
  return (secure ? "https" : "http") + bytes.substr(at);
}

std::optional<Address> Read(const Text& text) {
  const std::optional<std::string> address = AsWebAddress(text);
  if (!address) return std::nullopt;
  return ParseAddress(*address);
}

}  // namespace

Text UrlHost(const Text& address, bool keepPort) {
  const std::optional<Address> parsed = Read(address);
  if (!parsed) return Text();
  // Text's lower case steps over two-byte characters, whose second byte may be a letter.
  Text host = ToLower(Text(parsed->host));
  if (keepPort && parsed->port) host += ":" + std::to_string(*parsed->port);
  return host;
}

int UrlPort(const Text& address) {
  const std::optional<Address> parsed = Read(address);
  if (parsed && parsed->port) return *parsed->port;
  return UrlSecure(address) ? 443 : 80;
}

Text UrlPath(const Text& address) {
  const std::optional<Address> parsed = Read(address);
  if (!parsed || parsed->rest.empty()) return "/";
  return Text(parsed->rest);
}

bool UrlSecure(const Text& address) {
  const std::optional<std::string> asWeb = AsWebAddress(address);
  return asWeb && asWeb->starts_with("https:");
}

Text ValueAfterColon(const Text& text) {
  const int c = Find(text, ":");
  if (c == -1) return Text();
  return Trim(Right(text, text.Length() - c));
}

}  // namespace telvoro
