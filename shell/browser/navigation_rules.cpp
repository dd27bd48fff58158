/*
 * Pure string rules for what a browser control may load; each takes an address, header value or
 * file name and answers without GTK or WebKit. Header values are compared by their part before
 * ";", trimmed of blanks and lowered. Addresses are judged through IsWebAddress, AddressScheme and
 * ParseAddress from web/address.h. RuffleFileType checks only the shape of a file name.
 */
#include "shell/browser/navigation_rules.h"

#include <algorithm>

#include "web/address.h"

namespace telvoro::shell::navigation {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return LowerAscii(c); });
  return out;
}

std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A header's value before its parameters, lower case: "text/html; charset=x" -> "text/html".
std::string MainValue(std::string_view header) { return LowerAscii(TrimBlanks(header.substr(0, header.find(';')))); }

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool LowerAlnum(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

bool IsMovieAnswer(int status, const std::optional<std::string>& contentType,
                   const std::optional<std::string>& disposition, std::string_view address) {
  // Only 2xx answers pass: a 302, 404 or 199 typed as Flash stays false.
  if (status < 200 || status > 299) return false;
  if (!IsWebAddress(address)) return false;
  // An unknown disposition counts as an attachment, as browsers take it.
  if (disposition && MainValue(*disposition) != "inline") return false;
  // A missing Content-Type is never a movie here; unlike IsFlashResponse, no ".swf" path stands in
  // for it.
  if (!contentType) return false;
  const std::string type = MainValue(*contentType);
  return type == "application/x-shockwave-flash" || type == "application/futuresplash" ||
         type == "application/vnd.adobe.flash.movie";
}

bool MayNavigate(std::string_view address) {
  const std::string scheme = AddressScheme(address);
  return IsWebAddress(address) || scheme == "about" || scheme == "blob" || scheme == "data";
}

bool MayShowAtTop(std::string_view address) {
  if (IsWebAddress(address)) return true;
  // Query and fragment are cut before comparing, so "About:Blank#x" lowers to "about:blank" and
  // passes, while "about:srcdoc" does not.
  const std::string_view document = address.substr(0, address.find_first_of("?#"));
  return LowerAscii(document) == "about:blank";
}

bool MayAskForLogin(std::string_view givenAddress, std::string_view host) {
  if (!IsWebAddress(givenAddress)) return false;
  const std::optional<Address> given = ParseAddress(givenAddress);
  if (!given) return false;
  const auto bare = [](std::string_view h) {
    // Brackets are stripped on both sides, so "[::1]" and "::1" compare equal; a string shorter
    // than two characters is left as it is.
    return h.size() >= 2 && h.front() == '[' && h.back() == ']' ? h.substr(1, h.size() - 2) : h;
  };
  // An empty host never matches, whatever the given address holds.
  return !host.empty() && LowerAscii(bare(given->host)) == LowerAscii(bare(host));
}

std::optional<std::string_view> RuffleFileType(std::string_view name) {
  if (name == "ruffle.js") return "text/javascript";
  // Chunks are named by webpack as core.ruffle.<hash>.js, the WebAssembly as <hash>.wasm.
  constexpr std::string_view kChunk = "core.ruffle.";
  // The hash is what lies between the prefix and ".js": for "core.ruffle.abc.js" that is 18 - 12 -
  // 3 = 3 characters, "abc". A dot inside it, as in "core.ruffle.a.b.js", fails LowerAlnum.
  if (name.starts_with(kChunk) && EndsWith(name, ".js") &&
      LowerAlnum(name.substr(kChunk.size(), name.size() - kChunk.size() - 3)))
    return "text/javascript";
  // ".wasm" alone leaves an empty stem, which LowerAlnum refuses, as it refuses any upper case
  // letter.
  if (EndsWith(name, ".wasm") && LowerAlnum(name.substr(0, name.size() - 5))) return "application/wasm";
  return std::nullopt;
}

}  // namespace telvoro::shell::navigation
