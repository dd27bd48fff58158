#include "web/cookies.h"

#include <string>

namespace telvoro {
namespace {

// The last piece of a cookie string may end in a byte of 0x80 or more with
// nothing after it. Joined in front of "; " it would take the ";" as the
// second byte of a character, and the Text operations would read it and the
// next piece as one (with a blank inside). It names no character and becomes
// "?", as the decoders' substitutes do.
void MendLastPiece(std::vector<Text>& pieces) {
  if (pieces.empty()) return;
  std::string bytes = pieces.back().bytes();
  std::size_t last = 0;
  for (std::size_t i = 0; i < bytes.size(); i += static_cast<unsigned char>(bytes[i]) >= 0x80 ? 2 : 1) last = i;
  if (last + 1 == bytes.size() && static_cast<unsigned char>(bytes[last]) >= 0x80) {
    bytes[last] = '?';
    pieces.back() = Text(bytes);
  }
}

}  // namespace

Text MergeCookies(Text& cookies, Text& receivedCookies) {
  // Blanks go everywhere, values included, so that pieces compare without them.
  cookies = RemoveSpaces(cookies);
  receivedCookies = RemoveSpaces(receivedCookies);

  std::vector<Text> old = Split(cookies, ";");
  std::vector<Text> list = Split(receivedCookies, ";");
  MendLastPiece(old);
  MendLastPiece(list);
  // A received cookie replaces the old one of its name; of several old pieces
  // with one name only the first is taken over, since the test sees the list
  // as it grows.
  for (const Text& o : old) {
    if (!HasCookieNamed(list, CookieName(o))) list.push_back(o);
  }

  Text merged;
  for (const Text& p : list) {
    if (Right(p, 8) != Text("=deleted")) merged += p + "; ";
  }
  merged = Left(merged, merged.Length() - 2);
  cookies = JoinDistinct(merged, "; ");
  return cookies;
}

Text CookieName(const Text& piece) {
  const int c = Find(piece, "=");
  if (c == -1) return Trim(piece);
  return Trim(Left(piece, c - 1));
}

bool HasCookieNamed(const std::vector<Text>& pieces, const Text& name) {
  for (const Text& piece : pieces) {
    if (CookieName(piece) == name) return true;
  }
  return false;
}

Text JoinDistinct(const Text& text, const Text& separator) {
  std::vector<Text> kept;
  Text out;
  for (const Text& piece : Split(text, separator)) {
    if (IndexOfText(kept, piece) == -1) {
      kept.push_back(piece);
      out += piece + separator;
    }
  }
  return Left(out, out.Length() - separator.Length());
}

int IndexOfText(const std::vector<Text>& pieces, const Text& text) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i] == text) return static_cast<int>(i) + 1;
  }
  return -1;
}

}  // namespace telvoro
