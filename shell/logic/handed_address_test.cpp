/*
 * Table-driven checks of the two entry points for outside text. AddressFromArguments accepts one
 * operand of any shape that WhyNotAnAddress lets through and refuses the rest. LinkFromDrop yields
 * a link only for a single absolute http or https address. Each case is traced with its input, so
 * a failing row can be found.
 */
#include "shell/logic/handed_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace telvoro::shell {
namespace {

using namespace std::string_literals;

TEST(AddressFromArguments, NoneOrOneAddressWhateverItLooksLike) {
  struct Case {
    std::vector<std::string> operands;
    std::string address;  // expected; empty: none
    bool wrong;
  };
  // Exactly the limit is accepted; the case built with one more 'a' is refused, which pins the
  // size check at the boundary.
  const std::string longest(kLongestHandedAddress, 'a');
  // The first group is accepted even when it looks like no address, because only WhyNotAnAddress
  // filters. The second group is refused for a count, size, encoding or hidden-character reason.
  const Case cases[] = {
      {{}, "", false},
      {{"--"}, "", false},
      {{"http://127.0.0.1/v.html"}, "http://127.0.0.1/v.html", false},
      {{"--", "http://127.0.0.1/v.html"}, "http://127.0.0.1/v.html", false},
      // Played as if typed: the page fetch decides, the tutorial answers.
      {{"v.youku.com/v_show/id_X.html"}, "v.youku.com/v_show/id_X.html", false},
      {{"not an address"}, "not an address", false},
      {{"--", "-starts-with-a-dash"}, "-starts-with-a-dash", false},
      {{"http://例子.测试/视频"}, "http://例子.测试/视频", false},
      {{longest}, longest, false},
      // Refused: no one line the box could show as it is.
      {{"http://a/1", "http://a/2"}, "", true},
      {{"--", "http://a/1", "http://a/2"}, "", true},
      {{""}, "", true},
      {{longest + "a"}, "", true},
      {{"http://a/\nhttp://b/"}, "", true},
      {{"http://a/\tb"}, "", true},
      {{"http://a/\x7f"}, "", true},
      {{"http://a/\xc2\x85"}, "", true},          // NEL
      {{"http://a/\xe2\x80\xae" "gpj.exe"}, "", true},  // right-to-left override
      {{"http://a/\xe2\x80\x8b"}, "", true},      // zero-width space
      {{"http://a/\xff"}, "", true},              // not UTF-8
      {{"http://a/\xc0\xaf"}, "", true},          // overlong '/'
      {{"http://a/\xed\xa0\x80"}, "", true},      // a surrogate
      {{"http://a/\xe4\xbd"}, "", true},          // cut short
  };
  for (const Case& c : cases) {
    // The trace shows the last operand, so a two-address case shows the second one.
    SCOPED_TRACE(c.operands.empty() ? "(none)" : c.operands.back());
    const AddressArguments got = AddressFromArguments(c.operands);
    EXPECT_EQ(got.address, c.address);
    // Only whether a reason was given is compared, not its wording.
    EXPECT_EQ(!got.wrong.empty(), c.wrong) << got.wrong;
  }
}

TEST(LinkFromDrop, OnlyOneHttpOrHttpsLink) {
  struct Case {
    DropKind kind;
    std::string payload;
    std::optional<std::string> link;
  };
  const auto U = DropKind::UriList;
  const auto T = DropKind::Text;
  // A page address with a port, used as the single link that every accepted drop must yield
  // unchanged.
  const std::string page = "http://127.0.0.1:47810/v_show/id_X.html";
  // The "s" suffix keeps an embedded zero byte in the std::string; a plain literal would end at
  // it.
  const Case cases[] = {
      // What browsers and file managers drop.
      {U, page + "\r\n", page},
      {U, page, page},
      {U, "# a comment\r\n" + page + "\r\n\r\n", page},
      {U, "HTTPS://Example.COM/a?b=1#c\r\n", "HTTPS://Example.COM/a?b=1#c"},
      {T, page, page},
      {T, "  \t" + page + "\n", page},
      {T, page + "\0"s, page},  // a counted terminator
      {U, "file:///home/user/video.html\r\n", std::nullopt},
      {T, "/home/user/video.html", std::nullopt},
      {T, "file:///etc/passwd", std::nullopt},
      // Not one link.
      {U, "", std::nullopt},
      {U, "# only a comment\r\n", std::nullopt},
      {U, page + "\r\n" + page + "\r\n", std::nullopt},
      {U, page + "\r\nfile:///etc/passwd\r\n", std::nullopt},
      {T, "watch " + page, std::nullopt},
      {T, page + "\n" + page, std::nullopt},
      {T, "some words", std::nullopt},
      {T, "", std::nullopt},
      // Hostile.
      {U, "javascript:alert(1)\r\n", std::nullopt},
      {T, "javascript:alert(1)//http://a/", std::nullopt},
      {T, "data:text/html,<script>1</script>", std::nullopt},
      {T, "http://", std::nullopt},
      {T, "http:///etc/passwd", std::nullopt},
      {T, "http://a/\0javascript:alert(1)"s, std::nullopt},
      {U, "\0http://a/\r\n"s, std::nullopt},
      {T, "http://a/\xe2\x80\xae" "4pm.exe", std::nullopt},
      {T, "http://a/\xff\xfe", std::nullopt},
      {T, "http://a/" + std::string(kLongestHandedAddress, 'x'), std::nullopt},
      {U, "# " + std::string(1 << 20, 'x') + "\r\n" + page, std::nullopt},
  };
  for (const Case& c : cases) {
    // Cut to 60 bytes, because one payload carries a comment of a mebibyte.
    SCOPED_TRACE((c.kind == U ? "uri-list: " : "text: ") + c.payload.substr(0, 60));
    EXPECT_EQ(LinkFromDrop(c.kind, c.payload), c.link);
  }
}

// Payloads over the size limit are refused before any line is parsed.
TEST(LinkFromDrop, ManyLinksOrAHugeTextIsNoLink) {
  std::string many;
  // Each line is at least 20 bytes, so 100000 lines are at least 2,000,000 bytes, far above 4 × 16
  // KiB = 65,536.
  for (int i = 0; i < 100000; ++i) many += "http://127.0.0.1/" + std::to_string(i) + "\r\n";
  EXPECT_EQ(LinkFromDrop(DropKind::UriList, many), std::nullopt);
  // 64 << 20 is 64 MiB of one letter.
  EXPECT_EQ(LinkFromDrop(DropKind::Text, std::string(64 << 20, 'h')), std::nullopt);
  // 4096 bytes is under the limit. Stripping trailing zeros leaves an empty text, which
  // WhyNotAnAddress refuses as empty.
  std::string zeros(4096, '\0');
  EXPECT_EQ(LinkFromDrop(DropKind::Text, zeros), std::nullopt);
}

}  // namespace
}  // namespace telvoro::shell
