#pragma once
// The origin of an address: a player page plays only movies of its own origin,
// since its address (which the movie's cookies and flashvars go by) cannot
// change origin.

#include <optional>
#include <string>
#include <string_view>

namespace telvoro::shell::ruffle {

// The scheme, host and port of an absolute address, lower case and with the
// scheme's default port made explicit ("http://h:80"): two addresses with the
// same origin give the same text. Nothing for an address without an authority.
std::optional<std::string> Origin(std::string_view address);

}  // namespace telvoro::shell::ruffle
