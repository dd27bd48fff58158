/*
 * Copies text for log lines one byte or one whole UTF-8 character at a time, turning controls into
 * "?". It stops before any character that would pass limit input bytes.
 */
#include "shell/browser/log_text.h"

#include <glib.h>

namespace telvoro::shell {

std::string Printable(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    bool control = c < 0x20 || c == 0x7f;
    if (c >= 0x80) {
      const gunichar u = g_utf8_get_char_validated(text.data() + i, static_cast<gssize>(text.size() - i));
      if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2)) {
        // An invalid or unfinished sequence's lead byte stands alone because n stays 1, so "a\xc2"
        // keeps its \xc2.
        control = c <= 0x9f;  // a byte of its own
      } else {
        n = static_cast<std::size_t>(g_utf8_skip[c]);
        control = u <= 0x9f;
      }
    }
    if (i + n > limit) break;
    if (control) {
      out += '?';
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace telvoro::shell
