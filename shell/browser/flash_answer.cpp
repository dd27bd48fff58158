/*
 * Decides from a response's Content-Type header and its address whether the response carries a
 * Flash movie. The header is cut at its first ";", trimmed of spaces and tabs, and lowered before
 * it is compared. Only when the header is absent, empty after that, or application/octet-stream
 * does the address path's ".swf" ending decide.
 */
#include "shell/browser/flash_answer.h"

#include "shell/browser/ascii.h"

namespace telvoro::shell::ruffle {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The path of an absolute address: after "scheme://authority", before "?" or "#".
std::string_view AddressPath(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  const auto scheme = address.find("://");
  // With no "://", the whole remaining text counts as the path, so "v.swf" stays "v.swf".
  if (scheme == std::string_view::npos) return address;
  const auto path = address.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string_view() : address.substr(path);
}

}  // namespace

bool IsFlashResponse(const std::optional<std::string>& contentType, std::string_view address) {
  std::string type;
  if (contentType) {
    std::string_view t = *contentType;
    t = TrimBlanks(t.substr(0, t.find(';')));
    type = ascii::Lower(t);
  }
  if (type == "application/x-shockwave-flash" || type == "application/futuresplash") return true;
  // An empty type here also covers a header of only blanks or parameters, such as "; x".
  if (!type.empty() && type != "application/octet-stream") return false;
  return ascii::EndsWith(ascii::Lower(AddressPath(address)), ".swf");
}

}  // namespace telvoro::shell::ruffle
