// What a log line shows of a text that a page or a server chose.

#include "shell/browser/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace telvoro::shell {
namespace {

TEST(Printable, ControlsBecomeQuestionMarksAndLongTextsAreCut) {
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
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text, c.limit), c.shown) << c.text.substr(0, 40);
}

}  // namespace
}  // namespace telvoro::shell
