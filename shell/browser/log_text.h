#pragma once
// Pages and servers choose the addresses and messages that the program's log
// lines show: a line shows their beginning, with nothing that could break the
// line or drive a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace telvoro::shell {

// At most limit bytes of text, cut only where a character ends, and "..."
// after a text that was cut. Each control character becomes "?": those below
// 0x20, 0x7f, U+0080..U+009F, and the raw bytes 80..9F that are no part of a
// UTF-8 character (a terminal may take them for controls of its own). Other
// bytes pass as they are.
std::string Printable(std::string_view text, std::size_t limit);

}  // namespace telvoro::shell
