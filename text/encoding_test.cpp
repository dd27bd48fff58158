#include "text/encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "text/text.h"

namespace telvoro {
namespace {

TEST(Encoding, ChineseRoundTrips) {
  const std::string utf8 = "视频地址：迷你播放 abc";
  const std::string gbk = Utf8ToGbk(utf8);
  EXPECT_EQ(gbk.substr(0, 4), "\xCA\xD3\xC6\xB5");  // 视频
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("视频地址：迷你播放 abc")), "视频地址：迷你播放 abc");
  EXPECT_EQ(GbkLengthOfUtf8(utf8), gbk.size());
  EXPECT_EQ(Utf16ToGbk(GbkToUtf16(gbk)), gbk);
  EXPECT_EQ(GbkToUtf16(Utf8ToGbk("中a")), u"中a");
  EXPECT_EQ(Text::FromUtf8("中").ToUtf8(), "中");
}

TEST(Encoding, SubstitutesWhatGbkLacks) {
  struct Case {
    std::string utf8, gbk;
  } cases[] = {
      {"a\xF0\x9F\x98\x80z", "a?z"},    // beyond the BMP
      {"a\xFFz", "a?z"},                // a byte that never starts UTF-8
      {"a\xE4\xB8z", "a?z"},            // a truncated sequence, its maximal prefix replaced once
      {"a\xC0\xAFz", "a??z"},           // an overlong form
      {"a\xED\xA0\x80z", "a???z"},      // an encoded surrogate
      {"\xE4\xB8", "?"},                // truncated at the very end: nothing read past it
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xE2\x82\xAC", "\x80"},         // the euro sign has a single byte in code page 936
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    EXPECT_EQ(GbkLengthOfUtf8(c.utf8), c.gbk.size());
  }
  // A character that GBK lacks becomes a look-alike where one exists, else "?".
  // The look-alikes are the same whatever the locale of the caller: this test
  // runs in the "C" locale, which has none for accented letters, while the
  // program runs in the user's.
  EXPECT_EQ(Utf8ToGbk("\xE1\xBA\xA0"), "A");                    // Ạ
  EXPECT_EQ(Utf8ToGbk("\xC3\x80\xC3\xA0\xC3\xA4"), "A\xA8\xA4" "a");  // Ààä: GBK has à only
  EXPECT_EQ(Utf8ToGbk("\xEA\xB0\x80"), "?");                    // Hangul: no look-alike
  EXPECT_EQ(GbkLengthOfUtf8("\xE1\xBA\xA0"), 1u);
}

TEST(Encoding, MalformedGbkBecomesReplacementCharacters) {
  EXPECT_EQ(GbkToUtf8("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(GbkToUtf8("\xB0"), "\xEF\xBF\xBD");           // a lead byte at the very end
  EXPECT_EQ(GbkToUtf8("\xB0\x22x"), "\xEF\xBF\xBD\"x");   // a lead byte never swallows an ASCII quote
  EXPECT_EQ(GbkToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(Encoding, Utf8SurvivesGbkExactlyWhenTheRoundTripIsTheIdentity) {
  const std::string cases[] = {
      "", "abc", "视频地址：迷你播放", "\xE2\x82\xAC", "a\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "a\xFFz",
      "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\xE1\xBA\xA0", "\xEA\xB0\x80" /* Hangul */, "\xC3\xA9",
      // Found by fuzzing: a page's title, then a character beyond the BMP,
      // which the check once looked up in its table of the BMP's characters.
      "<title>\xE9\xA3\x8E\xE6\x99\xAF\xE7\xBA\xAA\xE5\xBD\x95\xE7\x89\x87 \xE7\xAC\xAC\xE4\xB8\x80\xE9\x9B\x86"
      "\xE2\x80\x94\xE8\xA7\x86\xE9\xA2\x91</title>\r\n\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE6\xA0\x87\xE7\x82"
      "\xB9\xE3\x80\x82\xC3\xA9\xF0\x9F\x98\x80",
  };
  for (const std::string& utf8 : cases)
    EXPECT_EQ(Utf8SurvivesGbk(utf8), GbkToUtf8(Utf8ToGbk(utf8)) == utf8) << utf8;
}

// The scans skip ASCII many bytes at a time and read the common characters
// of Chinese text without the general decoder: a character placed at every
// offset of an ASCII run, across the widths of those steps, and cut short at
// the very end, must read as it does alone.
TEST(Encoding, CharactersReadAlikeWhereverAnAsciiRunEnds) {
  const std::string characters[] = {
      "\xE4\xB8\xAD",              // 中, three bytes
      "\xE4\xB8\xAD\xE6\x96\x87",  // 中文, two in a row
      "\xC2\xA7",                  // §, two bytes, in GBK
      "\xC3\xA4",                  // ä, two bytes, not in GBK (a look-alike)
      "\xE2\x82\xAC",              // the euro sign, one GBK byte
      "\xE0\xA4\x85",              // lead byte E0, second byte range narrowed
      "\xED\x9F\xBB",              // lead byte ED, last character before the surrogates
      "\xED\xA0\x80",              // an encoded surrogate
      "\xF0\x9F\x98\x80",          // four bytes, beyond the BMP
      "\xFF",                      // never starts UTF-8
      "\x80",                      // a lone continuation byte
      "\xE4\xB8",                  // cut short by the ASCII after it
      "\xE4\x41\xAD",              // an ASCII byte inside a sequence
      "\xC2",                      // a two-byte lead before ASCII
      "\xE4\xB8\xAD\xFF",          // malformed right after a good character
      "\xC2\xB7",                  // ·, two bytes, in GBK
      "\xE0\x82\xB7",              // the same character in an overlong three-byte form
      "\xE0\x80\x80",              // overlong form of the zero byte
      "\xEF\xBF\xBD",              // the replacement character itself, three bytes
      "\xE9\xBE\xA5",              // 龥 U+9FA5, the last ideograph GBK has
      "\xE4\xB8\xAD\xE4\xB8",      // a good character, then one cut short
      // Two three-byte sequences, read together where eight bytes are left:
      // the second without a GBK form, a surrogate or overlong, or the first.
      "\xE4\xB8\xAD\xEA\xB0\x80", "\xEA\xB0\x80\xE4\xB8\xAD", "\xE4\xB8\xAD\xED\xA0\x80",
      "\xE4\xB8\xAD\xE0\x82\xB7", "\xE0\x82\xB7\xE4\xB8\xAD",
  };
  for (const std::string& c : characters) {
    const std::string gbk = Utf8ToGbk(c);
    const bool survives = GbkToUtf8(gbk) == c;
    for (std::size_t before = 0; before <= 40; ++before) {
      for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{17}}) {
        const std::string head(before, 'a'), tail(after, 'z');
        const std::string utf8 = head + c + tail;
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c) << " after " << before << " before " << after);
        EXPECT_EQ(Utf8ToGbk(utf8), head + gbk + tail);
        EXPECT_EQ(GbkLengthOfUtf8(utf8), before + gbk.size() + after);
        EXPECT_EQ(Utf8SurvivesGbk(utf8), survives);
        EXPECT_EQ(GbkToUtf8(head + gbk + tail), head + GbkToUtf8(gbk) + tail);
        // The string cut short inside the character: nothing is read past its end.
        for (std::size_t cut = 1; cut < c.size(); ++cut) {
          const std::string part = head + c.substr(0, cut);
          EXPECT_EQ(Utf8SurvivesGbk(part), GbkToUtf8(Utf8ToGbk(part)) == part);
        }
      }
    }
  }
}

// The conversions copy runs of ASCII, and of bytes that are each a U+FFFD,
// through a buffer of 16 KiB at a time: a run longer than that, with a
// character just before, at and after where the buffer fills, converts as
// its parts do.
TEST(Encoding, RunsLongerThanTheBufferConvertWhole) {
  const std::string chinese = "\xE4\xB8\xAD", gbk = Utf8ToGbk(chinese);
  for (std::size_t before : {std::size_t{16379}, std::size_t{16380}, std::size_t{16381}, std::size_t{32763}}) {
    SCOPED_TRACE(before);
    const std::string head(before, 'a'), tail(70000, 'z');
    EXPECT_EQ(Utf8ToGbk(head + chinese + tail), head + gbk + tail);
    EXPECT_EQ(GbkToUtf8(head + gbk + tail), head + chinese + tail);
    EXPECT_EQ(GbkOffsetOfUtf8Offset(head + gbk + tail, before + chinese.size() + 5), before + gbk.size() + 5);
  }
  // So does a long run of bytes that begin no character (each a character
  // of its own), up to a character that begins right after it.
  const std::string one = Utf8ToGbk("\x80");
  for (std::size_t length : {std::size_t{15}, std::size_t{16}, std::size_t{17}, std::size_t{70001}}) {
    SCOPED_TRACE(length);
    std::string strays, expected;
    const char kinds[] = {'\x80', '\xBF', '\xC0', '\xC1', '\xF5', '\xFF'};
    for (std::size_t k = 0; k < length; ++k) {
      strays += kinds[k * 7 % std::size(kinds)];
      expected += one;
    }
    EXPECT_EQ(Utf8ToGbk(strays + chinese + "a"), expected + gbk + "a");
    EXPECT_EQ(Utf8ToGbk("a" + strays + "\xC2\xA7"), "a" + expected + Utf8ToGbk("\xC2\xA7"));
  }
}

// The UTF-8 of a character of the BMP beyond ASCII.
std::string Utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (cp & 0x3F));
  return s;
}

// The tables are filled a row or block at a time from one call to iconv, and
// each entry must be what iconv gives for that character alone: every
// character of the BMP that has a GBK form of its own, and every two-byte GBK
// sequence, read in an order that fills the tables from all sides.
TEST(Encoding, TablesHoldWhatIconvGivesEachCharacterAlone) {
  std::size_t exact = 0;
  for (char32_t cp = 0xFFFF; cp >= 0x80; --cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = Utf8Of(cp);
    const auto alone = ConvertStrict(utf8, "UTF-8", "GBK");
    if (!alone || alone->empty() || alone->size() > 2) continue;
    ++exact;
    ASSERT_EQ(Utf8ToGbk(utf8), *alone) << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_GT(exact, 21000u);  // GBK's characters, not a table that lost them
  std::size_t pairs = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0xFE; trail >= 0x40; --trail) {
      if (trail == 0x7F) continue;
      const std::string gbk = {static_cast<char>(lead), static_cast<char>(trail)};
      const auto alone = ConvertStrict(gbk, "GBK", "UTF-8");
      if (alone) ++pairs;
      ASSERT_EQ(GbkToUtf8(gbk), alone ? *alone : std::string("\xEF\xBF\xBD")) << std::hex << lead << " " << trail;
    }
  }
  EXPECT_GT(pairs, 21000u);
}

// The check reads bits made when the library was built: for every character
// of the BMP, alone and in a run of Chinese text (where it is read two at a
// time), they must say what the conversions there and back do to it.
TEST(Encoding, SurvivesGbkSaysWhatTheConversionsDoToEveryCharacter) {
  std::size_t survivors = 0;
  for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string utf8 = Utf8Of(cp);
    const bool comesBack = GbkToUtf8(Utf8ToGbk(utf8)) == utf8;
    survivors += comesBack;
    ASSERT_EQ(Utf8SurvivesGbk(utf8), comesBack) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(Utf8SurvivesGbk("\xE4\xB8\xAD" + utf8 + "\xE4\xB8\xAD" "\xE4\xB8\xAD" "a"), comesBack)  // 中 x 中中
        << std::hex << static_cast<unsigned>(cp);
  }
  EXPECT_GT(survivors, 21000u);
}

// Whether the process has mapped a locale's files.
bool LocaleLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/usr/lib/locale/") != std::string::npos) return true;
  }
  return false;
}

// The conversion tables start empty in a process of its own. Checking and
// converting text whose characters all have GBK forms looks up no look-alike,
// so the locale that look-alikes come from is never loaded; a character without a
// form, met after a character of its block filled the block, still gets its
// look-alike, and the check says it does not come back.
TEST(Encoding, LookAlikesOnlyWhenAPageHasCharactersWithoutAForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = true;
        auto expect = [&ok](bool good, const char* what) {
          if (!good) std::fprintf(stderr, "failed: %s\n", what);
          ok = ok && good;
        };
        // à (A8 A4) shares its block with À, which GBK lacks; · with ¨ and ¬.
        const std::string page = "<p>风景纪录片 第一集：山川与河流，播放 12345 次。à·</p>\n";
        expect(Utf8SurvivesGbk(page), "the page survives");
        expect(GbkToUtf8(Utf8ToGbk(page)) == page, "the page comes back");
        expect(!LocaleLoaded(), "no locale loaded for a page of GBK characters");
        expect(!Utf8SurvivesGbk("\xC3\x80"), "À does not survive");
        expect(Utf8ToGbk("\xC3\x80\xC3\xA0\xC3\xA4") == "A\xA8\xA4" "a", "look-alikes of À and ä");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Encoding, ConvertStrict) {
  EXPECT_EQ(ConvertStrict("\xE4\xB8\xAD", "UTF-8", "GBK"), std::optional<std::string>("\xD6\xD0"));
  EXPECT_EQ(ConvertStrict("\xE4\xB8", "UTF-8", "GBK"), std::nullopt);             // truncated
  EXPECT_EQ(ConvertStrict("\xF0\x9F\x98\x80", "UTF-8", "GBK"), std::nullopt);     // not in GBK
  EXPECT_EQ(ConvertStrict("abc", "UTF-8", "no-such-encoding"), std::nullopt);
  EXPECT_EQ(ConvertStrict("", "UTF-8", "GBK"), std::optional<std::string>(""));
  const std::string big(100000, 'x');
  EXPECT_EQ(ConvertStrict(big, "UTF-8", "UTF-16LE")->size(), 200000u);  // output larger than the first guess
}

}  // namespace
}  // namespace telvoro
