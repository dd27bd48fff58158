// The Text operations on any bytes: searches find what stands where a
// character begins (characters counted from the start of the text), splits
// give the text back, folding and trimming keep what they must.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/text.h"

using namespace telvoro;
using telvoro::fuzz::CharacterStarts;

namespace {

unsigned char Fold(unsigned char b) { return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b; }

// Whether sought stands at offset i: byte-exact, or with the ASCII letters of
// sought's one-byte characters folded (the bytes of its two-byte characters
// always exactly).
bool StandsAt(const std::string& t, std::size_t i, const std::string& s, bool ignoreCase) {
  if (s.size() > t.size() - i) return false;
  for (std::size_t k = 0; k < s.size();) {
    const auto b = static_cast<unsigned char>(s[k]);
    if (ignoreCase && b < 0x80) {
      if (Fold(static_cast<unsigned char>(t[i + k])) != Fold(b)) return false;
      ++k;
    } else {
      if (t[i + k] != s[k]) return false;
      if (b >= 0x80 && k + 1 < s.size() && t[i + k + 1] != s[k + 1]) return false;
      k += b >= 0x80 ? 2 : 1;
    }
  }
  return true;
}

int ReferenceFind(const std::string& t, const std::string& s, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > t.size()) return -1;
  if (s.empty()) return 1;
  const std::vector<bool> starts = CharacterStarts(t);
  for (std::size_t i = static_cast<std::size_t>(start - 1); i < t.size(); ++i)
    if (starts[i] && StandsAt(t, i, s, ignoreCase)) return static_cast<int>(i) + 1;
  return -1;
}

int ReferenceFindLast(const std::string& t, const std::string& s, const int* start) {
  std::size_t limit = t.size();
  if (start != nullptr) {
    if (*start <= 1) return -1;
    if (static_cast<std::size_t>(*start) <= t.size()) limit = static_cast<std::size_t>(*start) - 1;
  }
  if (s.empty()) return -1;
  const std::vector<bool> starts = CharacterStarts(t);
  int last = -1;
  for (std::size_t i = 0; i + s.size() <= limit; ++i)
    if (starts[i] && StandsAt(t, i, s, false)) last = static_cast<int>(i) + 1;
  return last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const int start = in.ConsumeIntegralInRange<int>(-2, 300);
  const int count = in.ConsumeIntegralInRange<int>(-2, 300);
  const Text sought(in.ConsumeRandomLengthString(32));
  const Text other(in.ConsumeRandomLengthString(32));
  const Text text(in.ConsumeRemainingBytesAsString());
  const std::string& t = text.bytes();
  const std::string& s = sought.bytes();
  const bool ignoreCase = flags & 1;
  const std::vector<bool> starts = CharacterStarts(t);

  // Find: the first place at or after start where sought stands and a
  // character begins.
  const int found = Find(text, sought, start, ignoreCase);
  FUZZ_CHECK(found == ReferenceFind(t, s, start, ignoreCase));
  if (found != -1 && !s.empty()) {
    FUZZ_CHECK(starts[static_cast<std::size_t>(found - 1)]);
    if (!ignoreCase) FUZZ_CHECK(t.compare(static_cast<std::size_t>(found - 1), s.size(), s) == 0);
  }

  // FindLast: the last place lying wholly within the first start - 1 bytes.
  FUZZ_CHECK(FindLast(text, sought) == ReferenceFindLast(t, s, nullptr));
  FUZZ_CHECK(FindLast(text, sought, start) == ReferenceFindLast(t, s, &start));

  // Split: the pieces joined with the delimiter give the text back, but for a
  // last piece that is empty; every delimiter taken begins a character.
  {
    const std::vector<Text> pieces = Split(text, sought);
    if (t.empty()) {
      FUZZ_CHECK(pieces.empty());
    } else if (s.empty()) {
      FUZZ_CHECK(pieces.size() == 1 && pieces[0] == text);
    } else {
      std::string joined;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
          FUZZ_CHECK(starts[joined.size()]);
          joined += s;
        }
        joined += pieces[i].bytes();
      }
      FUZZ_CHECK(joined == t || (joined + s == t && starts[joined.size()]));
      // No piece but the last may hide a delimiter that begins a character of the text.
      const int first = Find(text, sought);
      FUZZ_CHECK(first == -1 ? pieces.size() == 1 && pieces[0] == text
                             : static_cast<int>(pieces[0].bytes().size()) == first - 1);
    }
  }

  // ReplaceText: putting sought in for itself changes nothing; otherwise the
  // length changes by the occurrences that Find meets from the left.
  {
    FUZZ_CHECK(ReplaceText(text, sought, sought, true) == text);
    const Text replaced = ReplaceText(text, sought, other, !ignoreCase);
    if (t.empty() || s.empty()) {
      FUZZ_CHECK(replaced == text);
    } else {
      long long occurrences = 0;
      for (int p = Find(text, sought, 1, ignoreCase); p != -1;
           p = Find(text, sought, p + static_cast<int>(s.size()), ignoreCase))
        ++occurrences;
      const long long expected = static_cast<long long>(t.size()) +
                                 occurrences * (static_cast<long long>(other.bytes().size()) -
                                                static_cast<long long>(s.size()));
      FUZZ_CHECK(static_cast<long long>(replaced.bytes().size()) == expected);
      if (occurrences == 0) FUZZ_CHECK(replaced == text);
    }
  }

  // ToLower: the same length, two-byte characters untouched, A to Z folded.
  {
    const std::string lower = ToLower(text).bytes();
    FUZZ_CHECK(lower.size() == t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
      const auto b = static_cast<unsigned char>(t[i]);
      const bool oneByteCharacter = starts[i] && b < 0x80;
      FUZZ_CHECK(static_cast<unsigned char>(lower[i]) == (oneByteCharacter ? Fold(b) : b));
    }
  }

  // Trim and RemoveSpaces: no blank left where they look, nothing else lost.
  {
    const Text trimmed = Trim(text);
    const std::string& r = trimmed.bytes();
    FUZZ_CHECK(Trim(trimmed) == trimmed);
    const std::size_t at = t.find(r);
    FUZZ_CHECK(at != std::string::npos);
    if (!r.empty()) {
      FUZZ_CHECK(!telvoro::fuzz::BlankAt(r, 0));
      const std::vector<bool> rs = CharacterStarts(r);
      std::size_t last = r.size() - 1;
      while (!rs[last]) --last;
      FUZZ_CHECK(!telvoro::fuzz::BlankAt(r, last));
    }
    const Text removed = RemoveSpaces(text);
    FUZZ_CHECK(!telvoro::fuzz::HoldsBlank(removed));
    FUZZ_CHECK(RemoveSpaces(removed) == removed);
    FUZZ_CHECK(RemoveSpaces(trimmed) == removed);
  }

  // Cuts count bytes.
  {
    const int n = static_cast<int>(t.size());
    const int want = count <= 0 ? 0 : std::min(count, n);
    FUZZ_CHECK(Left(text, count).bytes() == t.substr(0, static_cast<std::size_t>(want)));
    FUZZ_CHECK(Right(text, count).bytes() == t.substr(t.size() - static_cast<std::size_t>(want)));
    const Text mid = Mid(text, start, count);
    if (start < 1 || start > n || count <= 0) {
      FUZZ_CHECK(mid.empty());
    } else {
      FUZZ_CHECK(mid.bytes() == t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
    }
  }

  // ToInteger: any text gives a number without overflow; a number written
  // out gives itself back, in full-width digits too.
  {
    (void)ToInteger(text);
    const int number = static_cast<int>(static_cast<std::uint32_t>(count) * 2654435761u ^ flags);
    FUZZ_CHECK(ToInteger(Text(std::to_string(number))) == number);
    std::string wide;
    for (char c : std::to_string(number)) {
      wide += '\xA3';
      wide += static_cast<char>(static_cast<unsigned char>(c) + 0x80);
    }
    FUZZ_CHECK(ToInteger(Text(wide)) == number);
  }

  // TextBetween: what it gives stands right after the left marker that Find
  // meets first and right in front of a right marker.
  {
    // (A marker holding the quote placeholder is searched for in another form.)
    static const Text placeholder = Text::FromUtf8("#引号");
    const bool plainMarkers = Find(sought, placeholder) == -1 && Find(other, placeholder) == -1;
    const Text between = TextBetween(text, sought, other, start, ignoreCase);
    if (!between.empty() && plainMarkers) {
      const int p = Find(text, sought, start, ignoreCase);
      FUZZ_CHECK(p != -1);
      const auto from = static_cast<std::size_t>(p - 1) + s.size();
      FUZZ_CHECK(t.compare(from, between.bytes().size(), between.bytes()) == 0);
      FUZZ_CHECK(Find(text, other, static_cast<int>(from) + 1, ignoreCase) ==
                 static_cast<int>(from + between.bytes().size()) + 1);
    }
  }

  // ToBytes and ToText carry the bytes across unchanged.
  FUZZ_CHECK(ToText(ToBytes(text)) == text);
  return 0;
}
