#include "shell/logic/handed_address.h"

#include "text/text.h"
#include "web/address.h"

namespace telvoro::shell {
namespace {

// A uri-list carries a comment or two beside its links; more than this is no
// drop of one link.
constexpr std::size_t kLargestDrop = 4 * kLongestHandedAddress;

// Next code point of well-formed UTF-8 at `at`, advancing it; -1 when the
// bytes there are not (overlong, surrogate, beyond U+10FFFF, cut short).
long NextCodePoint(std::string_view s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return s[at++];
  int more = 0;
  long cp = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (s.size() - at <= static_cast<std::size_t>(more)) return -1;
  for (int i = 1; i <= more; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  at += static_cast<std::size_t>(more) + 1;
  return cp;
}

// Characters that break a line, are invisible or turn the direction of what
// follows: in an address they hide from the user what is played.
bool Hides(long cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string WhyNotAnAddress(std::string_view utf8) {
  if (utf8.empty()) return "an empty address";
  if (utf8.size() > kLongestHandedAddress) return "an address longer than any video page's";
  for (std::size_t at = 0; at < utf8.size();) {
    const long cp = NextCodePoint(utf8, at);
    if (cp < 0) return "an address that is not UTF-8";
    if (Hides(cp)) return "an address with a control or line-breaking character";
  }
  return {};
}

AddressArguments AddressFromArguments(const std::vector<std::string>& operands) {
  std::size_t first = 0;
  if (!operands.empty() && operands.front() == "--") first = 1;
  const std::size_t count = operands.size() - first;
  if (count == 0) return {};
  if (count > 1) return {{}, "more than one address: '" + operands[first + 1] + "'"};
  const std::string& address = operands[first];
  if (std::string why = WhyNotAnAddress(address); !why.empty()) return {{}, std::move(why)};
  return {address, {}};
}

std::optional<std::string> LinkFromDrop(DropKind kind, std::string_view payload) {
  if (payload.size() > kLargestDrop) return std::nullopt;
  // Some sources count the string's terminator in; any other zero byte cuts
  // the text in two, and what a reader sees depends on which half it reads.
  while (!payload.empty() && payload.back() == '\0') payload.remove_suffix(1);
  if (payload.find('\0') != std::string_view::npos) return std::nullopt;

  std::string_view link;
  if (kind == DropKind::UriList) {
    int links = 0;
    for (std::size_t at = 0; at <= payload.size();) {
      std::size_t end = payload.find('\n', at);
      if (end == std::string_view::npos) end = payload.size();
      std::string_view line = payload.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line.front() == '#') continue;
      if (++links > 1) return std::nullopt;
      link = line;
    }
  } else {
    link = Trim(payload);
  }
  if (!WhyNotAnAddress(link).empty()) return std::nullopt;
  if (!IsWebAddress(link)) return std::nullopt;
  return std::string(link);
}

}  // namespace telvoro::shell
