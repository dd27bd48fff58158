// Cookie merging on any two cookie strings: the merged string holds no blank
// inside a piece, no piece ending "=deleted" and no exact repeat; each
// received piece is there, and each old piece whose name was not received.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "web/cookies.h"

using namespace telvoro;

namespace {

// The pieces of a cookie string as the merge takes them: a lead byte that
// ends the string without its second byte reads as "?".
std::vector<Text> Pieces(const Text& cookies) {
  std::vector<Text> pieces = Split(cookies, ";");
  if (!pieces.empty()) {
    std::string last = pieces.back().bytes();
    const std::vector<bool> starts = telvoro::fuzz::CharacterStarts(last);
    if (!last.empty() && starts[last.size() - 1] && static_cast<unsigned char>(last.back()) >= 0x80) {
      last.back() = '?';
      pieces.back() = Text(last);
    }
  }
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Text oldCookies(in.ConsumeRandomLengthString(256));
  const Text receivedOriginal(in.ConsumeRemainingBytesAsString());

  Text cookies = oldCookies;
  Text received = receivedOriginal;
  const Text merged = MergeCookies(cookies, received);
  FUZZ_CHECK(merged == cookies);
  FUZZ_CHECK(received == RemoveSpaces(receivedOriginal));

  const std::vector<Text> pieces = Split(merged, "; ");
  std::set<std::string> seen;
  for (const Text& piece : pieces) {
    FUZZ_CHECK(!telvoro::fuzz::HoldsBlank(piece));
    FUZZ_CHECK(Right(piece, 8) != Text("=deleted"));
    FUZZ_CHECK(seen.insert(piece.bytes()).second);
  }

  // What survives: every received piece that is not deleted, then every old
  // piece whose name was not received (the first of each name).
  const std::vector<Text> receivedPieces = Pieces(received);
  std::set<std::string> names;
  for (const Text& p : receivedPieces) {
    names.insert(CookieName(p).bytes());
    if (Right(p, 8) != Text("=deleted")) FUZZ_CHECK(IndexOfText(pieces, p) != -1 || p.empty());
  }
  for (const Text& o : Pieces(RemoveSpaces(oldCookies))) {
    if (names.insert(CookieName(o).bytes()).second && Right(o, 8) != Text("=deleted"))
      FUZZ_CHECK(IndexOfText(pieces, o) != -1 || o.empty());
  }
  return 0;
}
