#pragma once
// Addresses that reach the player from outside its window: the command line's
// argument (its own, or another start's handed over on the session bus) and a
// link dropped on the window. Both are untrusted text; these rules decide
// what of it may go into the address box.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/toolkit/toolkit.h"

namespace telvoro::shell {

// Longer than any video page's address; a longer one is no address a user meant.
inline constexpr std::size_t kLongestHandedAddress = 16 * 1024;

// Why the text cannot go into the address box as one address: empty, too
// long, not UTF-8, or holding a control, line-breaking or direction-changing
// character (the box would show something other than what is played). Empty
// when it can.
std::string WhyNotAnAddress(std::string_view utf8);

struct AddressArguments {
  std::string address;  // UTF-8; empty: none given
  std::string wrong;    // why the arguments are refused; empty: they are not
};

// The arguments that the option parser left (a leading "--" may still be
// among them): none, or one address, which is played as if typed into the box
// and entered, whatever it looks like. Two or more, or one that
// WhyNotAnAddress refuses, are wrong.
AddressArguments AddressFromArguments(const std::vector<std::string>& operands);

// The link that a drop carries, in UTF-8: a text/uri-list (as it came, lines
// and comments) or text (UTF-8, blanks around it ignored) that holds exactly
// one absolute http or https address. Anything else (a file, several links,
// javascript:, words, NUL bytes inside, a payload beyond any address's size)
// carries none.
std::optional<std::string> LinkFromDrop(DropKind kind, std::string_view payload);

}  // namespace telvoro::shell
