// RegexObject over any subject (and any pattern): a reported match position
// and length lie inside the subject and the bytes there are the match text,
// matches come left to right without overlap, groups lie inside their match,
// and replacing every match by itself gives the subject back.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "resolve/regex_object.h"
#include "text/encoding.h"

using namespace telvoro;

namespace {

const char* const kPatterns[] = {
    "value=\"http://(.*?)swf\" >", ",icode: '(.*?)' ", "value=\"(.*?);autoplay=0",
    "(a)|(b)", "^(.*)$", "(.*?)", "", "\\d+", "(x*)(y)?", "#引号(.)#引号", "[^ ]+ ", "\\b\\w", "(?:)",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const auto choice = in.ConsumeIntegral<std::uint8_t>();
  const std::string fuzzedPattern = in.ConsumeRandomLengthString(48);
  const Text subject(in.ConsumeRemainingBytesAsString());
  constexpr std::size_t kFixed = sizeof kPatterns / sizeof kPatterns[0];
  const Text pattern = (flags & 0x10) ? Text(fuzzedPattern) : Text::FromUtf8(kPatterns[choice % kFixed]);
  const bool caseSensitive = flags & 1, multiLine = flags & 2, global = flags & 4, quote = flags & 8;

  RegexObject re;
  const bool searched = re.Search(pattern, subject, caseSensitive, multiLine, global, quote);
  if (!searched) {
    FUZZ_CHECK(re.MatchCount() == 0 && re.SubMatchCount() == 0);
    FUZZ_CHECK(re.MatchText(1).empty() && re.SubMatchText(1, 1).empty());
    return 0;
  }
  FUZZ_CHECK(re.GetPattern() == (quote ? ReplaceText(pattern, Text::FromUtf8("#引号"), "\"", true) : pattern));

  // A subject of real characters is what the engine saw; one with bytes that
  // name no character was matched with substitutes in their place, so only
  // the positions can be held against it.
  const std::string& s = subject.bytes();
  const bool exact = Utf8ToGbk(GbkToUtf8(s)) == s;

  const int count = re.MatchCount();
  FUZZ_CHECK(count >= 0 && (global || count <= 1));
  FUZZ_CHECK(re.SubMatchCount() >= 0 && (count > 0 || re.SubMatchCount() == 0));
  std::size_t end = 0;
  std::size_t removed = 0;
  int previous = -1;
  for (int i = 1; i <= count; ++i) {
    int position = -7;
    const Text match = re.MatchText(i, &position);
    FUZZ_CHECK(position >= 0 && static_cast<std::size_t>(position) <= s.size());
    FUZZ_CHECK(position >= previous);
    previous = position;
    const auto at = static_cast<std::size_t>(position);
    removed += match.bytes().size();
    if (exact) {
      FUZZ_CHECK(at >= end);
      FUZZ_CHECK(s.compare(at, match.bytes().size(), match.bytes()) == 0);
      end = at + match.bytes().size();
    }
    if (i <= 4) {
      for (int g = 1; g <= re.SubMatchCount() + 1; ++g) {
        int groupPosition = -7;
        const Text group = re.SubMatchText(i, g, &groupPosition);
        if (g > re.SubMatchCount()) {
          FUZZ_CHECK(group.empty());
          continue;
        }
        FUZZ_CHECK(groupPosition == position);  // the position is the match's
        if (exact) FUZZ_CHECK(match.bytes().find(group.bytes()) != std::string::npos);
      }
    }
  }
  int untouched = -7;
  FUZZ_CHECK(re.MatchText(count + 1, &untouched).empty() && untouched == -7);
  FUZZ_CHECK(re.SubMatchText(count + 1, 1, &untouched).empty() && untouched == -7);
  FUZZ_CHECK(re.MatchText(0).empty() && re.SubMatchText(1, 0).empty());

  if (exact) {
    FUZZ_CHECK(re.ReplaceMatches("$&") == subject);
    FUZZ_CHECK(re.ReplaceMatches("").bytes().size() == s.size() - removed);
  }
  return 0;
}
