#pragma once
// The pure pieces of WebRequest: how the request header block is composed and
// handed to the client, which agent goes out, and which cookies a response
// set. They touch no network and no process state, so they can be checked (and
// fuzzed) on their own.

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace telvoro::internal {

// The agent, from the caller's User-Agent line when there is one, else the
// default agent. Never holds a CR or LF.
Text AgentFor(const Text& headers);

// The request header block: the caller's lines with the browser's defaults
// filled in where they lack them (byte-exact searches over the block so far),
// then the Cookie line of a non-empty cookie string.
Text ComposeHeaderBlock(const Text& address, const Text& headers, const Text* cookies);

// The block as the header lines handed to the client, in order. Empty lines
// are left out (one would end the header section on the wire), a lone CR or LF
// breaks a line as CR LF does, and a line "Name:" with nothing after it becomes
// "Name;" (the client's notation for a header with an empty value).
std::vector<std::string> HeaderLines(const Text& block);

// One header line as the client delivered it (line end included or not), added
// to the raw response header block: its own line end dropped, a CR inside it
// turned into a blank, zero bytes left out and a lead byte without its second
// byte at the end turned into "?", then ended by CR LF. Whatever the server
// sent, CR and LF stand in the block only as its line ends, and each line end
// begins a character, so the Text operations split the block where it breaks.
void AppendHeaderLine(std::string& block, std::string_view line);

// The raw block as responseHeaders shows it: "Set-Cookie" in any mix of letter
// case written so.
Text ResponseHeaderText(const std::string& block);

// The cookie string of every "Set-Cookie" line of a response header block:
// name=value pieces joined by "; ".
Text GatherReceivedCookies(const Text& responseHeaders);

}  // namespace telvoro::internal
