#include "shell/browser/log_text.h"

namespace telvoro::shell {

std::string Printable(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char ch : text.substr(0, limit)) {
    const auto c = static_cast<unsigned char>(ch);
    out += c < 0x20 || c == 0x7f ? '?' : ch;
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace telvoro::shell
