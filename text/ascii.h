#pragma once
// ASCII letter case, the one folding that addresses, header values, tag and
// attribute names and the sites' markers need: every other byte stays as it
// is, whatever encoding it belongs to.

#include <string>
#include <string_view>

namespace telvoro::ascii {

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

constexpr bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace telvoro::ascii
