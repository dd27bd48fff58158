// What a log line shows of a text that a page or a server chose.

#include "shell/browser/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace telvoro::shell {
namespace {

TEST(Printable, ControlsBecomeQuestionMarksAndLongTextsAreCutBetweenCharacters) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string shown;
  } cases[] = {
      {"http://h/v.swf?a=1", 200, "http://h/v.swf?a=1"},
      {"a\nb\rc\td\x1b[2Je\x7f", 200, "a?b?c?d?[2Je?"},
      {std::string("x\0y", 3), 200, "x?y"},
      {"\xe4\xb8\xad\xe6\x96\x87", 200, "\xe4\xb8\xad\xe6\x96\x87"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef..."},
      {std::string(1 << 20, 'A') + "\n", 200, std::string(200, 'A') + "..."},
      {"", 200, ""},
      // The C1 controls, as characters and as raw bytes: a CSI, a NEL.
      {"a\xc2\x9b" "2Jb\xc2\x85" "c", 200, "a?2Jb?c"},
      {"a\x9b" "2Jb\x85" "c\x80", 200, "a?2Jb?c?"},
      // Bytes of 0xa0 or more that are no character pass; U+00A0 is no control.
      {"a\xa0\xff\xe4" "b\xc2\xa0", 200, "a\xa0\xff\xe4" "b\xc2\xa0"},
      // A lead byte whose character the cut ends is itself a byte of its own.
      {"a\xc2", 200, "a\xc2"},
      {"a\xc2\x9b", 2, "a..."},
      // Cut only where a character ends.
      {"ab\xe4\xb8\xad", 4, "ab..."},
      {"ab\xe4\xb8\xad", 5, "ab\xe4\xb8\xad"},
      {"ab\xe4\xb8\xad" "c", 5, "ab\xe4\xb8\xad..."},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text, c.limit), c.shown) << c.text.substr(0, 40);
}

}  // namespace
}  // namespace telvoro::shell
