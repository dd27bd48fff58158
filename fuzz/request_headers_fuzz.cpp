// The request header block on any address, caller's lines and cookie string:
// the lines handed to the client are never empty and never hold a CR, LF or
// zero byte (an empty line would end the header section, a bare CR or LF
// would start a header of the page's choosing), every default is present, and
// the agent is one line.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "web/web_request_internal.h"

using namespace telvoro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const Text address(in.ConsumeRandomLengthString(128));
  const Text cookies(in.ConsumeRandomLengthString(64));
  const Text headers(in.ConsumeRemainingBytesAsString());

  const Text block = internal::ComposeHeaderBlock(address, headers, (flags & 1) ? &cookies : nullptr);
  // The caller's lines come first, then every default the block lacks.
  FUZZ_CHECK(headers.empty() ? Left(block, 11) == Text("Accept: */*") : Left(block, headers.Length()) == headers);
  for (const char* name : {"Accept:", "Referer:", "Accept-Language:", "Content-Type:"})
    FUZZ_CHECK(Find(block, name) != -1);
  if ((flags & 1) && !cookies.empty()) FUZZ_CHECK(Right(block, cookies.Length() + 10) == Text("\r\nCookie: ") + cookies);

  const std::vector<std::string> lines = internal::HeaderLines(block);
  std::string rest;  // the block without its line breaks, as the lines must give it
  for (char c : block.bytes())
    if (c != '\r' && c != '\n') rest += c;
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    // "Name:" with nothing after it goes as "Name;", the client's notation.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) FUZZ_CHECK(line.find_first_not_of(" \t", colon + 1) != std::string::npos);
    joined += line;
  }
  // Nothing but line breaks and the blanks of an empty value is left out.
  FUZZ_CHECK(joined.size() <= rest.size());
  FUZZ_CHECK(rest.find(joined.substr(0, joined.find_first_of(":;"))) != std::string::npos);
  FUZZ_CHECK(lines.size() <= block.bytes().size());

  const Text agent = internal::AgentFor(headers);
  FUZZ_CHECK(agent.bytes().find_first_of("\r\n") == std::string::npos);
  if (Find(headers, "User-Agent:", 1, true) == -1)
    FUZZ_CHECK(agent == Text("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"));
  return 0;
}
