#include "shell/browser/script_text.h"

namespace telvoro::shell {

std::string ScriptString(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'') {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;  // UTF-8 passes through; U+2028/2029 are fine in string literals since ES2019
    }
  }
  return out + "\"";
}

}  // namespace telvoro::shell
