// The response header block, whatever the server sends, and the cookies
// gathered from it: CR and LF stand in the block only as line ends, every
// "Set-Cookie" reads so in any letter case, and the gathered string holds one
// trimmed name=value piece per Set-Cookie line.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/web_request_internal.h"

using namespace telvoro;

namespace {

// How many delimiters the Text operations find in the text (none of its
// pieces ends in the delimiter itself).
int Delimiters(const Text& text, const Text& delimiter) {
  if (text.empty()) return 0;
  const auto pieces = static_cast<int>(Split(text, delimiter).size());
  return Right(text, delimiter.Length()) == delimiter ? pieces : pieces - 1;
}

// Whether a byte of 0x80 or more, where a character begins, is followed by a
// byte below 0x40 (which no GBK character has as its second byte).
bool LeadByteSwallowsPunctuation(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size()) {
      if (static_cast<unsigned char>(s[i + 1]) < 0x40) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The lines as the client hands them over: each up to and with its LF.
  std::string block;
  std::size_t delivered = 0;
  for (std::size_t begin = 0; begin < input.size();) {
    std::size_t end = input.find('\n', begin);
    end = end == std::string_view::npos ? input.size() : end + 1;
    internal::AppendHeaderLine(block, input.substr(begin, end - begin));
    ++delivered;
    begin = end;
  }
  FUZZ_CHECK(block.find('\0') == std::string::npos);
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\r') {
      FUZZ_CHECK(i + 1 < block.size() && block[i + 1] == '\n');
      ++lineEnds;
    } else if (block[i] == '\n') {
      FUZZ_CHECK(i > 0 && block[i - 1] == '\r');
    }
  }
  FUZZ_CHECK(lineEnds == delivered);
  // Each line end begins a character: the Text operations see every one.
  // (Split, not Find in a loop: Find counts characters from the beginning
  // each time, which would make the check quadratic.)
  FUZZ_CHECK(Split(Text(block), "\r\n").size() == delivered);

  const Text headers = internal::ResponseHeaderText(block);
  FUZZ_CHECK(headers.bytes().size() == block.size());
  // Every "set-cookie" met from the left, in any letter case, now reads
  // "Set-Cookie": writing them so once more changes nothing.
  FUZZ_CHECK(ReplaceText(headers, "set-cookie", "Set-Cookie", false) == headers);

  // The gathering on the block and on the raw input alike.
  const Text raw(input);
  for (int which = 0; which < 2; ++which) {
    const Text& source = which == 0 ? headers : raw;
    const Text received = internal::GatherReceivedCookies(source);
    // From the block no line break reaches a cookie value, as a byte or as part of a character.
    if (which == 0) FUZZ_CHECK(received.bytes().find_first_of("\r\n") == std::string::npos);
    int cookieLines = 0;
    for (const Text& line : Split(source, "\r\n"))
      if (Find(line, "Set-Cookie") != -1) ++cookieLines;
    // One piece per such line, joined by "; "; a piece holds no ";".
    if (cookieLines == 0) {
      FUZZ_CHECK(received.empty());
    } else {
      // (A lead byte in front of ";" or a line end would make one character
      // of both, as GBK reads it; such text is not counted.)
      if (!LeadByteSwallowsPunctuation(source.bytes()))
        FUZZ_CHECK(Delimiters(received, ";") == cookieLines - 1);
      for (const Text& piece : Split(received, "; ")) FUZZ_CHECK(Trim(piece) == piece);
    }
  }
  return 0;
}
