#pragma once
// Pages and servers choose the addresses and messages that the program's log
// lines show: a line shows their beginning, with nothing that could break the
// line or drive a terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace telvoro::shell {

// At most limit bytes of text, each control character (below 0x20, and 0x7f)
// as "?", and "..." after a text that was cut. Other bytes pass as they are.
std::string Printable(std::string_view text, std::size_t limit);

}  // namespace telvoro::shell
