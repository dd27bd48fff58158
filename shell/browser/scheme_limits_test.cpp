// How much of our scheme a page takes: no queries, its own origin allowed by
// name, a few Ruffles per page, a large file a few times at once.

#include "shell/browser/scheme_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvoro::shell::ruffle {
namespace {

TEST(HasQuery, AnyQueryBeforeTheFragment) {
  const struct {
    const char* address;
    bool query;
  } cases[] = {
      {"telvoro-ruffle://ruffle/ruffle.js", false},
      {"telvoro-ruffle://ruffle/72a20ef1c0b8ceb37720.wasm?1", true},
      {"telvoro-ruffle://ruffle/ruffle.js?", true},
      {"telvoro-ruffle://page/player.js?x#y", true},
      {"telvoro-ruffle://ruffle/ruffle.js#a?b", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasQuery(c.address), c.query) << c.address;
}

TEST(AllowedOrigin, ThePagesOwnOriginOrNothing) {
  const struct {
    std::optional<std::string_view> asked;
    std::optional<std::string> allowed;
  } cases[] = {
      {"http://127.0.0.1:47801", "http://127.0.0.1:47801"},
      {"https://player.youku.com", "https://player.youku.com"},
      {"http://[::1]:8080", "http://[::1]:8080"},
      {"null", "null"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"*", std::nullopt},
      {"http://h/path", std::nullopt},
      {"http://user@h", std::nullopt},
      {"http://h\r\nSet-Cookie: x=1", std::nullopt},
      {"http://h, http://other", std::nullopt},
      {"HTTP://h", std::nullopt},
      {"://h", std::nullopt},
      {"http://", std::nullopt},
      {std::string_view("http://h\0x", 10), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AllowedOrigin(c.asked), c.allowed) << c.asked.value_or("(none)");
  const std::string huge = "http://" + std::string(400, 'a');
  EXPECT_EQ(AllowedOrigin(huge), std::nullopt);
}

TEST(SchemeShare, AFewRufflesPerPageAgainOnTheNextPage) {
  SchemeShare share;
  for (int i = 0; i < SchemeShare::kRuffles; ++i) EXPECT_TRUE(share.StartRuffle()) << i;
  EXPECT_FALSE(share.StartRuffle());
  EXPECT_FALSE(share.StartRuffle());
  share.NewPage();
  EXPECT_TRUE(share.StartRuffle());
}

TEST(SchemeShare, ALargeFileAFewTimesAtOnceSmallFilesAlways) {
  SchemeShare share;
  const std::int64_t wasm = 14 << 20;
  for (int i = 0; i < SchemeShare::kStreamsOfAFile; ++i) EXPECT_TRUE(share.StartStream("a.wasm", wasm)) << i;
  EXPECT_FALSE(share.StartStream("a.wasm", wasm));
  // Another large file, a file of unknown size, small files: each on its own.
  EXPECT_TRUE(share.StartStream("b.wasm", wasm));
  EXPECT_TRUE(share.StartStream("c.wasm", -1));
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(share.StartStream("ruffle.js", 465076));
  // A stream that ends makes room for one more, and only one.
  share.StreamEnded("a.wasm");
  EXPECT_TRUE(share.StartStream("a.wasm", wasm));
  EXPECT_FALSE(share.StartStream("a.wasm", wasm));
  // A new page does not start the streams under way afresh.
  share.NewPage();
  EXPECT_FALSE(share.StartStream("a.wasm", wasm));
  for (int i = 0; i < SchemeShare::kStreamsOfAFile; ++i) share.StreamEnded("a.wasm");
  for (int i = 0; i < SchemeShare::kStreamsOfAFile; ++i) EXPECT_TRUE(share.StartStream("a.wasm", wasm)) << i;
  // Ends never told of a start take nothing away.
  share.StreamEnded("never.wasm");
  EXPECT_FALSE(share.StartStream("a.wasm", wasm));
}

}  // namespace
}  // namespace telvoro::shell::ruffle
