#pragma once
// The few text helpers the address rules share: ASCII only, as addresses and
// header values are.

#include <algorithm>
#include <string>
#include <string_view>

namespace telvoro::shell::ascii {

inline std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

inline bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace telvoro::shell::ascii
