#include "resolve/resolve.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <telvoro/config.h>
#include <telvoro/test_paths.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "resolve/regex_object_internal.h"
#include "resolve/resolve_internal.h"
#include "text/encoding.h"
#include "text/text.h"
#include "web/testing/loopback_server.h"

namespace telvoro {
namespace {

using testing::CannedReply;
using testing::HttpResponse;
using testing::LoopbackServer;

Text U(const char* utf8) { return Text::FromUtf8(utf8); }

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(config::kSourceDir) + "/resolve/testdata/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

// The second site's player address for an icode.
Text Tudou(const char* icode) { return Text(std::string("http://") + config::kTudouWebHost + "/v/" + icode + "/v.swf"); }

// Each site's page and the rows' order, as the fixtures hold them.
struct SiteFixture {
  const char* fixture;
  Text expected;
};
const std::vector<SiteFixture>& SiteFixtures() {
  static const std::vector<SiteFixture> fixtures = {
      {"youku.html", "http://player.youku.com/player.php/sid/XNzA4MTk5/v.swf"},
      // The first icode is closed by "'," and does not count.
      {"tudou.html", Tudou("Kpm0GTk1jdA")},
      // Returned as captured, Chinese and "&amp;" included.
      {"letv.html", U("http://i7.imgs.letv.com/播放器/swfPlayer.swf?id=2151378&amp;v=1")},
      // Row 1 wins over rows 2 and 3 that stand earlier in the page.
      {"both.html", "http://player.youku.com/player.php/sid/XBOTH/v.swf"},
      // The marker in capitals matches; the address keeps the page's letter
      // case around the capture and the table's own around it.
      {"capitals.html", "http://Player.Youku.com/Player.php/sid/XCAPS/V.swf"},
      // Markers broken over two lines do not match.
      {"split.html", ""},
      // An empty first row-1 capture goes on to the next rows; the later
      // row-1 match is not looked at.
      {"empty_first_tudou.html", Tudou("tudouAfterEmpty")},
      {"empty_first_letv.html", "http://letv.example/p.swf?id=9"},
  };
  return fixtures;
}

// A refused connection: nothing listens on port 1 of the loopback.
constexpr const char* kUnreachable = "http://127.0.0.1:1/video.html";

TEST(DecodePage, AsciiPassesThrough) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(DecodePage(Text(ascii)), Text(ascii));
  EXPECT_EQ(DecodePage(Text()), Text());
}

TEST(DecodePage, ChineseBecomesGbk) {
  const std::string utf8 = "<title>风景纪录片 第一集—视频</title>\r\n中文，标点。";
  const Text page = DecodePage(Text(utf8));
  EXPECT_EQ(page.bytes(),
            "<title>\xB7\xE7\xBE\xB0\xBC\xCD\xC2\xBC\xC6\xAC \xB5\xDA\xD2\xBB\xBC\xAF\xA1\xAA\xCA\xD3\xC6\xB5"
            "</title>\r\n\xD6\xD0\xCE\xC4\xA3\xAC\xB1\xEA\xB5\xE3\xA1\xA3");
  EXPECT_EQ(page.ToUtf8(), utf8);
}

TEST(DecodePage, MalformedAndForeignCharactersGetSubstitutes) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string gbk;  // the ASCII around the trouble survives; the trouble becomes "?" or a look-alike
  };
  const std::vector<Case> cases = {
      {"lone continuation byte", "ab\x80" "cd", "ab?cd"},
      {"lead byte without its continuation", "ab\xE4(cd", "ab?(cd"},
      {"overlong form of a slash", "ab\xC0\xAF" "cd", "ab??cd"},
      {"surrogate", "ab\xED\xA0\x80" "cd", "ab???cd"},
      {"truncated at the end", "ab\xE4\xBD", "ab?"},
      {"no GBK form", "ab\xF0\x9F\x98\x80" "cd", "ab?cd"},  // an emoji
      {"bytes that are never UTF-8", "ab\xFF\xFE" "cd", "ab??cd"},
      {"the replacement character itself", "ab\xEF\xBF\xBD" "cd", "ab?cd"},
      {"a look-alike", "ab\xE1\xBA\xA0" "cd", "abAcd"},  // Ạ
  };
  for (const auto& c : cases) EXPECT_EQ(DecodePage(Text(c.utf8)).bytes(), c.gbk) << c.name;
}

// The resolver searches the page in its UTF-8 form without the round trip
// through a GBK Text when it can; what it searches must be that round trip.
TEST(PreparePage, IsThePageAfterDecodePageInTheEnginesForm) {
  std::string chinese;  // 96 KB and more of text without any ASCII byte
  while (chinese.size() < 100 * 1024) chinese += "风景纪录片第一集山川与河流";
  std::string lines;
  while (lines.size() < 200 * 1024) lines += "<p>风景纪录片 第一集：山川与河流，播放次数 12345 次。</p>\n";
  const std::string emoji = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string page;
    bool same;  // the page needs no change
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"ASCII", "<html>value=\"http://x\"</html>", true},
      {"Chinese lines", lines, true},
      {"a long stretch without ASCII", "a" + chinese + "b" + chinese, true},
      {"other scripts that GBK holds", lines + "€·αβγДЖあアＡＢ，。、" + lines, true},
      {"emoji far into the page", lines + emoji + lines, false},
      {"a BMP character without a GBK form", lines + "한" + lines, false},
      {"the replacement character itself", lines + "\xEF\xBF\xBD" + lines, false},
      {"overlong form and surrogate", lines + "\xC0\xAF" + lines + "\xED\xA0\x80" + lines, false},
      {"emoji at the start", emoji + lines, false},
      {"truncated sequence at the end", lines + "\xE4\xBD", false},
      {"malformed bytes at every piece border",
       [&] {
         std::string page = lines;
         for (std::size_t at = 65536 - 2; at < page.size(); at += 65536) page.replace(at, 4, "\xE4\xBDx\xC0");
         return page;
       }(),
       false},
      {"malformed inside a long stretch without ASCII", chinese + "\xE4\xBD" + chinese + "\xFF", false},
      {"ASCII of several pieces", std::string(200 * 1024, 'a') + "\n", true},
      {"characters across every piece border",
       [&] {
         std::string page(64 * 1024 - 1, 'a');
         while (page.size() < 200 * 1024) page += "\xE4\xB8\xAD" + std::string(64 * 1024 - 3, 'b');
         return page;
       }(),
       true},
      {"an ASCII run ending a byte before a piece border",
       std::string(64 * 1024 - 1, 'a') + chinese + "b" + lines, true},
      {"malformed bytes at a piece border and the page's end",
       std::string(64 * 1024 - 1, 'a') + "\xFF\xE4" + lines + "\xE4\xB8", false},
  };
  for (const auto& c : cases) {
    auto body = std::make_shared<const Bytes>(c.page.begin(), c.page.end());
    const std::string_view page(reinterpret_cast<const char*>(body->data()), body->size());
    const PreparedSubject prepared = PreparePage(body, page);
    const std::string expected = GbkToUtf8(DecodePage(Text(c.page)).bytes());
    EXPECT_EQ(std::string(prepared.utf8), expected) << c.name;
    EXPECT_EQ(prepared.utf8.data() == page.data(), c.same) << c.name;
  }
}

// Read sizes for the streaming tests: a byte at a time, sizes that cut the
// characters of Chinese text anywhere, and pieces around the decoder's own.
const std::size_t kReadSizes[] = {1, 2, 3, 5, 7, 4096, 65535, 65536, 65537, 1u << 20};

// What the body's bytes become when read in pieces of `size` bytes, then finished.
template <typename Reader>
void ReadInPieces(Reader&& read, std::string_view body, std::size_t size) {
  for (std::size_t at = 0; at < body.size(); at += size) read(body.substr(at, size));
}

// The decoder gives, for bytes in pieces of any size, what decoding the whole
// page (up to its first zero byte) gives: characters cut by a read, malformed
// bytes at the end of a read or of the page, a zero byte in a later read, and
// stretches without ASCII longer than a read.
TEST(PageDecoder, PiecesOfAnySizeGiveTheWholePagesText) {
  std::string lines;
  while (lines.size() < 150 * 1024) lines += "<p>风景纪录片 第一集：山川与河流。</p>\r\n";
  std::string chinese;
  while (chinese.size() < 80 * 1024) chinese += "风景纪录片第一集";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"ASCII only", std::string(70 * 1024, 'x') + "\n"},
      {"Chinese lines", lines},
      {"a stretch without ASCII longer than a read", "a" + chinese + "b" + chinese},
      {"malformed bytes at every place", "ab\xE4" "\xB8\xAD" "cd\xFF\xE4\xB8" "e\xC0\xAF" "f\xED\xA0\x80" + lines + "\xE4"},
      {"a character cut short at the page's end", lines + "\xE4\xB8"},
      {"a zero byte ends the page", lines + "\xE4\xB8" + std::string(1, '\0') + "\xAD" + lines},
      {"a zero byte right after a held character", "a\xE4\xB8\xAD" + std::string(1, '\0') + "b"},
      {"emoji and characters GBK lacks", lines + "\xF0\x9F\x98\x80한" + lines},
  };
  for (const auto& c : cases) {
    const std::string page = c.body.substr(0, c.body.find('\0'));
    const std::string expected = GbkToUtf8(DecodePage(Text(page)).bytes());
    for (std::size_t size : kReadSizes) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reads of " << size);
      internal::PageDecoder decoder;
      std::string text;
      const auto out = [&](std::string_view piece) { text += piece; };
      ReadInPieces([&](std::string_view bytes) { decoder.Read(bytes, out); }, c.body, size);
      decoder.Finish(out);
      EXPECT_EQ(text, expected);
      // Read again after a restart, as for the next response.
      decoder.Restart();
      text.clear();
      decoder.ReadLast(c.body, out);
      EXPECT_EQ(text, expected);
    }
  }
}

// The resolver searches the page as it arrives: the body in pieces of any
// size gives the address the whole body gives, markers and captures cut by a
// read included, a line longer than many reads, a marker on the last line
// that no line feed ends, and the first response of a redirect forgotten.
TEST(PageSearch, PiecesOfAnySizeGiveTheAddressOfTheWholeBody) {
  std::string lines;
  while (lines.size() < 100 * 1024) lines += "<li><a href=\"http://v.example/x.html\">风景纪录片 第一集</a></li>\n";
  const std::string marker = "<param value=\"http://player.example/sid/视频/v.swf\" >";
  const Text markerAddress = U("http://player.example/sid/视频/v.swf");
  struct Case {
    std::string name;
    std::string body;
    Text expected;
  };
  std::vector<Case> cases = {
      {"empty page", "", ""},
      {"no marker", lines, ""},
      {"marker deep in the page", lines + marker + "\n" + lines, markerAddress},
      {"marker on the last line, which no line feed ends", lines + marker, markerAddress},
      {"marker at the end of a line longer than many reads", lines + std::string(300 * 1024, 'y') + marker + "\n",
       markerAddress},
      {"marker after a zero byte", lines + std::string(1, '\0') + marker + "\n", ""},
      {"marker broken by a line feed, then whole", lines + "value=\"http://a\nswf\" >\n" + marker, markerAddress},
      {"row 3 earlier in the page than row 1",
       "<embed value=\"http://letv.example/p.swf;autoplay=0\">\n" + lines + marker, markerAddress},
      {"row 3 alone", lines + "<embed value=\"http://letv.example/p.swf;autoplay=0\">\n" + lines,
       "http://letv.example/p.swf"},
      {"CR LF line ends", "<p>\r\n<embed value=\"http://x.example/a.swf\" >\r\n</p>\r\n", "http://x.example/a.swf"},
      {"a tail only in front of the lead", "swf\" > ' ;autoplay=0 value=\"http://x ,icode: 'y\n" + lines, ""},
      {"lead and tail in capitals", lines + "<p VALUE=\"HTTP://Player.example/V.SWF\" >\n",
       "http://Player.example/V.swf"},
      // The tail counts only after the lead: not the quote and blank that end
      // the first lead, but the next ones.
      {"a tail that overlaps the lead", ",icode: ' ,icode: 'x' \n", Tudou(" ,icode: 'x")},
  };
  for (const auto& f : SiteFixtures()) cases.push_back({f.fixture, Fixture(f.fixture), f.expected});
  for (const auto& c : cases) {
    for (std::size_t size : kReadSizes) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reads of " << size);
      internal::PageSearch search;
      // A first response (a redirect's) that would give another address.
      search.Read("<param value=\"http://redirect.example/v.swf\" >\n");
      search.Restart();
      ReadInPieces([&](std::string_view bytes) { search.Read(bytes); }, c.body, size);
      EXPECT_EQ(search.Finish(), c.expected);
    }
    const auto body = std::make_shared<const Bytes>(c.body.begin(), c.body.end());
    EXPECT_EQ(internal::PlayerAddressInBody(body), c.expected) << c.name;
  }
  // A search that was cancelled gives nothing.
  std::atomic<bool> cancelled{false};
  internal::PageSearch search(&cancelled);
  search.Read(lines);
  cancelled = true;
  search.Read(marker);
  EXPECT_EQ(search.Finish(), Text());
}

// The decoder holds nothing of a page but a character that the next bytes
// complete, whatever the bytes: after each read, all but at most three bytes
// of what was read have been given out, on pages without one ASCII byte too.
TEST(PageDecoder, HoldsNoMoreThanACharacterCutShort) {
  std::string chinese, stray(200 * 1024, '\x80'), emoji;
  while (chinese.size() < 200 * 1024) chinese += "风景纪录片第一集";
  while (emoji.size() < 200 * 1024) emoji += "\xF0\x9F\x98\x80";
  // What each character becomes, and how many bytes it takes.
  const struct {
    const char* name;
    std::string body;
    std::size_t width;
  } cases[] = {
      {"Chinese", chinese, 3},
      {"stray continuation bytes", stray, 1},
      {"characters of four bytes", emoji, 4},
  };
  for (const auto& c : cases) {
    const std::string one = GbkToUtf8(DecodePage(Text(c.body.substr(0, c.width))).bytes());
    for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{70000}}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reads of " << size);
      internal::PageDecoder decoder;
      std::size_t given = 0, read = 0;
      for (std::size_t at = 0; at < c.body.size(); at += size) {
        const std::string_view bytes = std::string_view(c.body).substr(at, size);
        decoder.Read(bytes, [&](std::string_view piece) { given += piece.size(); });
        read += bytes.size();
        ASSERT_EQ(given, read / c.width * one.size());
      }
    }
  }
}

// Once the flag turns, the decoder gives out no further piece, also in the
// middle of one long read of bytes that all need converting.
TEST(PageDecoder, GivesNothingMoreOnceCancelled) {
  const std::string strays(1u << 20, '\x80');
  for (const bool last : {false, true}) {
    std::atomic<bool> cancelled{false};
    internal::PageDecoder decoder(&cancelled);
    std::size_t pieces = 0;
    const auto out = [&](std::string_view) {
      ++pieces;
      cancelled = true;
    };
    last ? decoder.ReadLast(strays, out) : decoder.Read(strays, out);
    decoder.Read(strays, out);
    decoder.Finish(out);
    EXPECT_EQ(pieces, 1u) << last;
  }
}

// Hostile pages: each gives the address a benign page gives for the same
// markers (or none), however long its line, whatever its bytes; a capture
// longer than any address gives nothing for its row, and the search goes on
// as when the row's first match captures nothing. The pages are longer than
// the stretches the search reads between looks at the cancel flag.
TEST(PageSearch, HostilePagesGiveWhatTheirMarkersSay) {
  const std::size_t kLong = (5u << 20) / 4;
  const std::string marker = "<param value=\"http://player.example/sid/X/v.swf\" >";
  const Text markerAddress("http://player.example/sid/X/v.swf");
  const std::string tudou = ",icode: 'T' ";
  std::string chinese;
  while (chinese.size() < kLong) chinese += "风景纪录片第一集";
  std::string everyByte;  // every byte of 80..FF, alone and before each other one
  for (int a = 0x80; a <= 0xFF; ++a) {
    for (int b = 0x80; b <= 0xFF; b += 7) (everyByte += static_cast<char>(a)) += static_cast<char>(b);
    everyByte += 'a';
  }
  std::string invalid;
  while (invalid.size() < kLong) invalid += everyByte;
  const std::string capture(internal::kLongestCapture, 'c');
  struct Case {
    std::string name;
    std::string body;
    Text expected;
  };
  const std::vector<Case> cases = {
      {"no line feed, the marker at the end", std::string(kLong, 'x') + marker, markerAddress},
      {"no line feed, the marker at the start", marker + std::string(kLong, 'x'), markerAddress},
      {"no line feed, the lead across a stretch's end", std::string((1u << 20) - 5, 'x') + marker, markerAddress},
      {"no ASCII byte", chinese, ""},
      {"no ASCII byte, then the marker", chinese + marker, markerAddress},
      {"stray bytes without ASCII, then the marker", std::string(kLong, '\x80') + "\n" + marker, markerAddress},
      {"leads without tails on one line", [&] {
         std::string page;
         while (page.size() < kLong) page += "value=\"http://x ,icode: 'y vcode ";
         return page + "\n" + marker;
       }(), markerAddress},
      {"invalid bytes in every position, then the marker", invalid + marker, markerAddress},
      {"a capture as long as an address", "<embed value=\"" + capture + ";autoplay=0\">\n", Text(capture)},
      {"a capture one byte longer, then row 2", "<embed value=\"" + capture + "c;autoplay=0\">\n" + tudou + "\n",
       Tudou("T")},
      {"a row-3 capture of a whole long line, then row 1",
       "<embed value=\"" + std::string(kLong, 'c') + ";autoplay=0\">\n" + marker + "\n", markerAddress},
      {"a row's long first capture hides its later match",
       "value=\"http://" + std::string(kLong, 'c') + "swf\" >\n" + marker + "\n" + tudou, Tudou("T")},
      {"a long capture of Chinese, then row 3",
       "value=\"http://" + chinese + "swf\" >\n<embed value=\"http://l.example/p.swf;autoplay=0\">",
       "http://l.example/p.swf"},
  };
  for (const auto& c : cases) {
    for (std::size_t size : {std::size_t{7}, std::size_t{65537}, std::size_t{1} << 20}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reads of " << size);
      internal::PageSearch search;
      ReadInPieces([&](std::string_view bytes) { search.Read(bytes); }, c.body, size);
      EXPECT_EQ(search.Finish(), c.expected);
    }
    const auto body = std::make_shared<const Bytes>(c.body.begin(), c.body.end());
    EXPECT_EQ(internal::PlayerAddressInBody(body), c.expected) << c.name;
  }
}

// FindLead compares two bytes sixteen places at a time and checks each hit:
// the lead at every offset across those steps, in capitals, cut short at the
// end, behind near misses and bytes of 0x80 or more, must be found where a
// plain search of the text in small letters finds it.
TEST(FindLead, FindsWhatAPlainSearchFinds) {
  auto plain = [](std::string text, const std::string& lead) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text.find(lead);
  };
  const std::string leads[] = {"value=\"", ",icode: '", "ab", "a"};
  const std::string fillers[] = {"x", "\xE4\xB8\xAD", "va", "value", "VALUE=", ",icode:", "\xC1\xD6"};
  for (const std::string& lead : leads) {
    std::string capitals = lead;
    for (char& c : capitals) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    for (const std::string& filler : fillers) {
      for (std::size_t at = 0; at <= 40; ++at) {
        std::string before;
        while (before.size() < at) before += filler;
        before.resize(at);
        const std::string texts[] = {
            before + lead + "tail",
            before + capitals,
            before + lead.substr(0, lead.size() - 1),  // cut short at the end
            before + "\n" + lead.substr(0, 1) + "-" + lead + lead,
            before,
        };
        for (const std::string& text : texts) {
          EXPECT_EQ(internal::FindLead(text, lead), plain(text, lead))
              << ::testing::PrintToString(text) << " " << ::testing::PrintToString(lead);
          // All the leads in one pass, as the rows look for theirs.
          const std::string_view all[] = {leads[0], leads[1], leads[2], leads[3], lead, "value=\"http://"};
          std::size_t found[std::size(all)];
          internal::FindLeads(text, std::span(all).first(3), std::span(found).first(3));
          internal::FindLeads(text, std::span(all).subspan(3), std::span(found).subspan(3));
          for (std::size_t k = 0; k < std::size(all); ++k) {
            EXPECT_EQ(found[k], plain(text, std::string(all[k])))
                << ::testing::PrintToString(text) << " " << ::testing::PrintToString(all[k]);
          }
        }
      }
    }
  }
  EXPECT_EQ(internal::FindLead("", "ab"), std::string_view::npos);
}

// The rows' leads, and the vcode's, in one pass: the first and third share
// their first two bytes, and a lead found stops making hits while the others
// are looked for.
TEST(FindLead, TheRowsLeadsInOnePass) {
  std::string repeated;
  while (repeated.size() < 100000) repeated += "value=\"http://x";
  const std::string texts[] = {
      "",
      "value=\"a\" VALUE=\"HTTP://b\" ,icode: 'c'",
      ",ICODE: 'c' value=\"http://b value=\"a",
      repeated,
      repeated + ",icode: 'late'",
      "va va val valu value value= value=\" value=\"h value=\"http:/ value=\"http://",
      std::string(40, ',') + ",i,ic,ico" + std::string(40, 'v') + ",icode: '",
      "vc vco vcod VCODE: 'x' value=\"http://y",
      repeated + "vcode",
  };
  const auto plain = [](std::string text, const std::string& lead) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text.find(lead);
  };
  constexpr std::size_t kLeadCount = std::size(internal::kRows) + 1;
  std::array<std::string_view, kLeadCount> all;
  for (std::size_t row = 0; row + 1 < kLeadCount; ++row) all[row] = internal::kRows[row].lead;
  all[kLeadCount - 1] = internal::kVcodeLead;
  for (const std::string& text : texts) {
    // Every set of rows and the vcode, as the search asks for those not settled yet.
    for (unsigned rows = 1; rows < (1u << kLeadCount); ++rows) {
      std::array<std::string_view, kLeadCount> asked;
      std::size_t count = 0;
      for (std::size_t row = 0; row < kLeadCount; ++row) {
        if (rows & (1u << row)) asked[count++] = all[row];
      }
      std::array<std::size_t, kLeadCount> at{};
      internal::FindLeads(text, std::span(asked).first(count), std::span(at).first(count));
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(at[k], plain(text, std::string(asked[k]))) << text.substr(0, 80) << " " << asked[k];
      }
    }
  }
}

// A row's search begins where its lead first stands and needs its tail after
// it, which holds only while the lead is how its pattern begins, the tail how
// it ends, and no character of a page (which the engine sees as GBK's
// characters in UTF-8) matches a letter of either other than its ASCII
// capital.
TEST(FindLead, EveryMatchOfARowBeginsWithItsLead) {
  std::string gbk;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      gbk += static_cast<char>(lead);
      gbk += static_cast<char>(trail);
      gbk += ' ';
    }
  }
  gbk += "\x80";
  for (const internal::Row& row : internal::kRows) {
    const std::string pattern = row.pattern, lead = row.lead, tail = row.tail;
    ASSERT_FALSE(lead.empty());
    ASSERT_FALSE(tail.empty());
    ASSERT_LT(lead.size() + tail.size(), pattern.size());
    EXPECT_EQ(pattern.substr(0, lead.size()), lead);
    EXPECT_EQ(pattern.substr(pattern.size() - tail.size()), tail);
    for (const std::string& literal : {lead, tail}) {
      EXPECT_EQ(literal.find_first_of("\\.^$|?*+()[]{}"), std::string::npos) << literal;
      for (char c : literal) {
        EXPECT_FALSE(c >= 'A' && c <= 'Z') << literal;
        if (c == ' ') continue;
        RegexObject object;
        ASSERT_TRUE(object.Search(Text(std::string(1, c)), Text(gbk)));
        EXPECT_EQ(object.MatchCount(), 0) << c << ": " << object.MatchText(1).ToUtf8();
      }
    }
  }
}

// The embed player of the first site for an id, as the build configures it.
Text Embed(const std::string& id) { return Text(std::string(config::kYoukuEmbedOrigin) + "/embed/" + id); }

// What the resolver gives for a page at an address, the page read in pieces
// of the given size (0: whole), without fetching anything.
Text OfPage(const std::string& address, const std::string& page, std::size_t size = 0) {
  internal::PageSearch search;
  if (size == 0) {
    search.ReadLast(page);
  } else {
    ReadInPieces([&](std::string_view bytes) { search.Read(bytes); }, page, size);
  }
  return internal::PlayerAddressOfPage(Text(address), search);
}

// Where no row gives an address: the page's vcode, else the id in a page
// address of the first site's family, gives the embed player, the id as it
// is written (a Flash player's number turned into today's id).
TEST(EmbedPlayer, AddressesAndPagesThatGiveIt) {
  const std::string plainPage = "<html><body>\n<p>风景纪录片</p>\n</body></html>\n";
  const std::string elsewhere = "http://127.0.0.1:1/video.html";
  struct Case {
    const char* name;
    std::string address, page;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"a Youku video page", "http://v.youku.com/v_show/id_XNzA4MTk5.html", plainPage, "XNzA4MTk5"},
      {"https and padding", "https://v.youku.com/v_show/id_XMTI5MzM0NjQ0OA==.html", "", "XMTI5MzM0NjQ0OA=="},
      {"capitals in the host and the scheme, a query and a fragment",
       "HTTPS://V.YouKu.COM/v_show/id_XAbC9=.html?spm=a2h0k.11417342&from=s1.8-1-1.2#comments", plainPage, "XAbC9="},
      {"no scheme", "v.youku.com/v_show/id_XNDU2.html", "", "XNDU2"},
      {"blanks around the address", " \xA1\xA1http://v.youku.com/v_show/id_XNDU2.html  ", "", "XNDU2"},
      {"an id of digits on a video page stays as written", "http://v.youku.com/v_show/id_12345.html", "", "12345"},
      {"the mobile page", "https://m.youku.com/video/id_XNzA4==.html?x=1", "", "XNzA4=="},
      {"a Tudou play page without .html", "https://play.tudou.com/v_show/id_XMzQ1", "", "XMzQ1"},
      {"a Tudou play page with .html", "http://PLAY.tudou.com/v_show/id_XMzQ1.html#t=30", "", "XMzQ1"},
      {"a Tudou play page with a query", "http://play.tudou.com/v_show/id_XMzQ1?spm=a", "", "XMzQ1"},
      {"a Tudou video page", "https://video.tudou.com/v/XMjg5==.html", "", "XMjg5=="},
      {"the Flash player", "http://player.youku.com/player.php/sid/XNzA4MTk5/v.swf", "", "XNzA4MTk5"},
      {"the Flash player of an old number", "http://player.youku.com/player.php/sid/12345/v.swf", "", "XNDkzODA="},
      {"a number with leading zeros", "https://Player.Youku.com/player.php/sid/000123/v.swf?a=1", "", "XNDky"},
      // The page first: its vcode, wherever the page is.
      {"a video page of today", elsewhere, Fixture("youku_today.html"), "XNTk2MjQ4ODIwOA=="},
      {"a vcode on any host", elsewhere, "<script>\nvar pageConfig = {vcode: 'XNzQ2NjU4OTI0'};\n</script>\n",
       "XNzQ2NjU4OTI0"},
      {"a vcode before the address's id", "http://v.youku.com/v_show/id_XADDRESS.html",
       "var x = {iid: 2, vcode: 'XPAGE=='};\n", "XPAGE=="},
      {"blanks around the colon, full-width ones too", elsewhere, "vcode \u3000: \u3000'XBLANK'\n", "XBLANK"},
      {"no blanks", elsewhere, "{vcode:'XTIGHT',icode:'y'}", "XTIGHT"},
      {"capitals", elsewhere, "VCode: 'XCAPS'\n", "XCAPS"},
      {"the first vcode that is one", elsewhere,
       "vcode: 'X-1' vcode: '' vcode: \"XDQ\" vcode = 'XEQ' vcodes: 'XS'\nvcode: 'X\nY'\n<p>vcode: 'XTHIS'</p> vcode: 'XNOT'\n",
       "XTHIS"},
      {"on the last line, which no line feed ends", elsewhere, plainPage + "vcode: 'XLAST'", "XLAST"},
      {"deep in a big page", elsewhere,
       [] {
         std::string page;
         while (page.size() < 300 * 1024) page += "<li><a href=\"http://v.youku.com/v_show/id_XA.html\">视频</a></li>\n";
         return page + "vcode: 'XDEEP'\n";
       }(),
       "XDEEP"},
      // Rows that matched with nothing captured decide nothing: the page is
      // read on for its vcode.
      {"after every row's empty capture", elsewhere,
       "<param value=\"http://swf\" >\n,icode: '' \n<embed value=\";autoplay=0\">\n" + plainPage + "vcode: 'XAFTER'\n",
       "XAFTER"},
      {"a vcode hidden behind a zero byte leaves the address's id", "http://v.youku.com/v_show/id_XADDRESS.html",
       std::string("<p>") + '\0' + "</p>\nvcode: 'XHIDDEN'\n", "XADDRESS"},
  };
  for (const auto& c : cases) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      EXPECT_EQ(OfPage(c.address, c.page, size), Embed(c.id)) << c.name << ", reads of " << size;
    }
  }
  // The public face of the Flash player's address alone.
  EXPECT_EQ(EmbedPlayerOfFlashAddress(Text("http://player.youku.com/player.php/sid/12345/v.swf")), Embed("XNDkzODA="));
  EXPECT_EQ(EmbedPlayerOfFlashAddress(Text("https://player.youku.com/player.php/sid/XNzA4/v.swf")), Embed("XNzA4"));
  EXPECT_EQ(EmbedPlayerOfFlashAddress(Text("http://v.youku.com/v_show/id_XNzA4.html")), Text());
  EXPECT_EQ(EmbedPlayerOfFlashAddress(Text(std::string("http://") + config::kYoukuPlayerHost + "/player.php/sid/XNzA4/v.swf")),
            std::string(config::kYoukuPlayerHost) == "player.youku.com" ? Embed("XNzA4") : Text());
}

TEST(EmbedPlayer, AddressesAndPagesThatGiveNothing) {
  const std::vector<std::string> addresses = {
      "",
      "\thttp://v.youku.com/v_show/id_XNzA4.html",  // a tab is no blank
      // Lookalike hosts.
      "http://v.youku.com.example.net/v_show/id_XNzA4.html",
      "http://xv.youku.com/v_show/id_XNzA4.html",
      "http://v.youku.co/v_show/id_XNzA4.html",
      "http://v-youku.com/v_show/id_XNzA4.html",
      "http://v.youku.com./v_show/id_XNzA4.html",
      "http://v.youku.com:8080/v_show/id_XNzA4.html",
      "http://v.youku.com@evil.example/v_show/id_XNzA4.html",
      "http://evil.example/v.youku.com/v_show/id_XNzA4.html",
      "http://evil.example/?u=http://v.youku.com/v_show/id_XNzA4.html",
      "http://v.youku.com\\@evil.example/v_show/id_XNzA4.html",
      // The same path on another host, or another host's path.
      "http://www.youku.com/v_show/id_XNzA4.html",
      "http://v.tudou.com/v_show/id_XNzA4.html",
      "http://www.tudou.com/v/XNzA4.html",
      "http://m.youku.com/v_show/id_XNzA4.html",
      "http://player.youku.com/v_show/id_XNzA4.html",
      "http://v.youku.com/player.php/sid/XNzA4/v.swf",
      "http://play.tudou.com/v/XNzA4.html",
      "http://player.youku.com/embed/XNzA4",
      // Other schemes.
      "ftp://v.youku.com/v_show/id_XNzA4.html",
      "javascript://v.youku.com/v_show/id_XNzA4.html",
      "file:///v.youku.com/v_show/id_XNzA4.html",
      // Ids with other characters, and no id.
      "http://v.youku.com/v_show/id_XNz-A4.html",
      "http://v.youku.com/v_show/id_XNz_A4.html",
      "http://v.youku.com/v_show/id_XNz%3D.html",
      "http://v.youku.com/v_show/id_XNz+/A4.html",
      "http://v.youku.com/v_show/id_XNz.A4.html",
      "http://v.youku.com/v_show/id_X视频.html",
      "http://play.tudou.com/v_show/id_XNz A4",
      "http://v.youku.com/v_show/id_.html",
      "http://play.tudou.com/v_show/id_",
      "http://player.youku.com/player.php/sid//v.swf",
      "http://video.tudou.com/v/.html",
      // The path not quite the site's.
      "http://v.youku.com/v_show/id_XNzA4.htm",
      "http://v.youku.com/v_show/id_XNzA4.html/more",
      "http://v.youku.com/V_SHOW/id_XNzA4.html",
      "http://v.youku.com//v_show/id_XNzA4.html",
      "http://v.youku.com/v_show/id_XNzA4",
      "http://play.tudou.com/v_show/id_XNzA4.htm",
      "http://player.youku.com/player.php/sid/XNzA4/v.swf.html",
      "http://player.youku.com/player.php/sid/XNzA4/partnerid/1/v.swf",
  };
  for (const std::string& address : addresses) {
    EXPECT_EQ(OfPage(address, "<p>no player</p>\n"), Text()) << address;
  }
  // A page without a vcode that is one gives nothing either.
  for (const char* page : {"vcode: ''\n", "vcode: \"XNzA4\"\n", "vcode = 'XNzA4'\n", "vcode: 'XNz A4'\n",
                                  "vcode: 'XNzA4\n'", "vcode:\n'XNzA4'\n", "vcode: 'XNz-A4'\n", "vcode: 'XNzA4",
                                  "v code: 'XNzA4'\n", "vcode: 'X视频'\n", "vcode\xEF\xBC\x9A 'XNzA4'\n",
                                  "vcode:\t'XNzA4'\n"}) {
    EXPECT_EQ(OfPage("http://127.0.0.1:1/video.html", page), Text()) << page;
  }
}

TEST(EmbedPlayer, IdsOfOldNumbers) {
  const struct {
    const char* digits;
    const char* id;
  } cases[] = {
      {"12345", "XNDkzODA="}, {"0", "XMA=="}, {"1", "XNA=="}, {"7", "XMjg="}, {"25", "XMTAw"}, {"250", "XMTAwMA=="},
      {"000123", "XNDky"}, {"1234567890123", "XNDkzODI3MTU2MDQ5Mg=="},
      // Past 64 bits.
      {"99999999999999999999999", "XMzk5OTk5OTk5OTk5OTk5OTk5OTk5OTk2"},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::IdOfNumber(c.digits), c.id) << c.digits;
}

// The rows come first: a Youku address whose page has a row's marker, and a
// vcode, gives the row's address.
TEST(EmbedPlayer, ARowStillWins) {
  const std::string address = "http://v.youku.com/v_show/id_XADDRESS.html";
  const std::string vcode = "var c = {vcode: 'XPAGE'};\n";
  EXPECT_EQ(OfPage(address, vcode + Fixture("youku.html")), Text("http://player.youku.com/player.php/sid/XNzA4MTk5/v.swf"));
  EXPECT_EQ(OfPage(address, Fixture("tudou.html") + vcode), Tudou("Kpm0GTk1jdA"));
  EXPECT_EQ(OfPage(address, vcode + Fixture("letv.html")), U("http://i7.imgs.letv.com/播放器/swfPlayer.swf?id=2151378&amp;v=1"));
  EXPECT_EQ(OfPage("http://player.youku.com/player.php/sid/12345/v.swf", Fixture("empty_first_tudou.html")),
            Tudou("tudouAfterEmpty"));
}

class ResolvePlayerAddressTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }

  Text Serve(const std::string& path, std::string response) {
    server_.Serve(path, std::move(response));
    return Text(server_.Origin() + path);
  }
  Text ServeFixture(const std::string& name) { return Serve("/" + name, HttpResponse(200, Fixture(name))); }

  LoopbackServer server_;
};

TEST_F(ResolvePlayerAddressTest, EachSiteAndTheOrderOfTheRows) {
  const auto& cases = SiteFixtures();
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePlayerAddress(ServeFixture(c.fixture)), c.expected) << c.fixture;
  }
  // One plain GET per page, with the request defaults.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), cases.size());
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/youku.html");
  EXPECT_EQ(requests[0].Header("Referer"), server_.Origin() + "/youku.html");
}

TEST_F(ResolvePlayerAddressTest, ZeroByteEndsThePage) {
  const std::string marker = "<param value=\"http://player.youku.com/sid/X/v.swf\" >\n";
  const std::string before = "<p>视频</p>\n" + marker + std::string(1, '\0') + "<p>后面</p>\n";
  const std::string after = std::string("<p>视频</p>\n") + '\0' + marker;
  EXPECT_EQ(ResolvePlayerAddress(Serve("/before.html", HttpResponse(200, before))),
            Text("http://player.youku.com/sid/X/v.swf"));
  EXPECT_EQ(ResolvePlayerAddress(Serve("/after.html", HttpResponse(200, after))), Text());
}

TEST_F(ResolvePlayerAddressTest, FailuresGiveTheEmptyText) {
  EXPECT_EQ(ResolvePlayerAddress(Serve("/nothing.html", HttpResponse(200, ""))), Text());
  EXPECT_EQ(ResolvePlayerAddress(Text(kUnreachable)), Text());
  EXPECT_EQ(ResolvePlayerAddress(Text()), Text());
}

// An error status is no failure of the request: the error page is searched
// like any page, so a marker in it counts and a page without one gives nothing.
TEST_F(ResolvePlayerAddressTest, AnErrorPagesBodyIsSearchedLikeAnyPage) {
  EXPECT_EQ(ResolvePlayerAddress(Serve("/missing.html", HttpResponse(404, "<html><h1>404 页面不存在</h1></html>"))),
            Text());
  EXPECT_EQ(ResolvePlayerAddress(Serve("/marked.html", HttpResponse(404, "<h1>404</h1>\n<param value=\"http://player.example/sid/X404/v.swf\" >\n"))),
            Text("http://player.example/sid/X404/v.swf"));
  EXPECT_EQ(ResolvePlayerAddress(Serve("/broken.html", HttpResponse(500, "<embed value=\"http://letv.example/p.swf;autoplay=0\">\n"))),
            Text("http://letv.example/p.swf"));
}

TEST_F(ResolvePlayerAddressTest, MalformedUtf8DoesNotHideAMarker) {
  const std::string player = ResolvePlayerAddress(Serve("/malformed.html", HttpResponse(200, "\xFF\xE4<p value=\"http://p.example/\xC0/v.swf\" >\xED\xA0\x80"))).bytes();
  // Whatever stands in for the stray byte, the ASCII around it is kept.
  ASSERT_GT(player.size(), std::string("http://p.example//v.swf").size());
  EXPECT_EQ(player.substr(0, 17), "http://p.example/");
  EXPECT_EQ(player.substr(player.size() - 6), "/v.swf");
}

// The player gives up on a page that does not come: the resolver hands the
// flag to the request and returns while the server still holds the request
// open, long before the request's own limits (a minute without a byte).
TEST_F(ResolvePlayerAddressTest, ACancelledFetchIsGivenUp) {
  server_.Serve("/stalled.html", CannedReply{"", CannedReply::kStall});
  const Text stalled(server_.Origin() + "/stalled.html");
  std::atomic<bool> cancelled{false};
  // Cancelled once the server holds the request: the fetch waits for its answer.
  std::thread user([&] {
    server_.WaitForRequests(1, std::chrono::seconds(20));
    cancelled = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ResolvePlayerAddress(stalled, &cancelled), Text());
  const auto took = std::chrono::steady_clock::now() - start;
  user.join();
  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_LT(took, std::chrono::seconds(30));

  // A flag that stays false changes nothing; one that is true from the start
  // gives nothing.
  const Text youku = ServeFixture("youku.html");
  std::atomic<bool> never{false}, already{true};
  EXPECT_EQ(ResolvePlayerAddress(youku, &never), Text("http://player.youku.com/player.php/sid/XNzA4MTk5/v.swf"));
  EXPECT_EQ(ResolvePlayerAddress(youku, &already), Text());
}

// The same once the page is coming: a hostile page that arrives slowly (a
// line without a line feed of stray bytes and leads, whose search would
// end only at the request's size bound) is given up once the server has
// answered; and a search that is cancelled before its last line is read
// reads none of it.
TEST_F(ResolvePlayerAddressTest, ACancelledSearchIsGivenUp) {
  std::string hostile;
  while (hostile.size() < 64 * 1024) hostile += "\x80\x80 value=\"http://x vcode ,icode: 'y ";
  server_.Serve("/hostile.html", CannedReply{"HTTP/1.1 200 OK\r\n\r\n", CannedReply::kEndless, hostile,
                                             std::chrono::milliseconds(20)});
  std::atomic<bool> cancelled{false};
  std::thread user([&] {
    server_.WaitForRequests(1, std::chrono::seconds(20));
    cancelled = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ResolvePlayerAddress(Text(server_.Origin() + "/hostile.html"), &cancelled), Text());
  const auto took = std::chrono::steady_clock::now() - start;
  user.join();
  // At 64 KiB every 20 ms, the size bound is minutes away.
  EXPECT_LT(took, std::chrono::seconds(30));

  const std::string lastLine = "<param value=\"http://player.example/X/v.swf\" > vcode: 'XID'";
  std::atomic<bool> flag{false};
  internal::PageSearch search(&flag);
  search.Read(std::string(3u << 20, 'x') + lastLine);
  flag = true;
  EXPECT_EQ(search.Finish(), Text());
  EXPECT_EQ(search.VcodeId(), "");
}

// Runs telvoro-resolve with the arguments; its exit code, standard output
// and standard error.
struct CommandRun {
  int code = -1;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      all.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return all;
}

CommandRun RunCommand(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), TELVORO_RESOLVE_COMMAND);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  CommandRun run;
  // The outputs are small; read one after the other.
  run.out = Drain(out[0]);
  run.err = Drain(err[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

TEST_F(ResolvePlayerAddressTest, CommandExitCodes) {
  const Text letv = ServeFixture("letv.html");
  CommandRun run = RunCommand({letv.bytes()});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "http://i7.imgs.letv.com/播放器/swfPlayer.swf?id=2151378&amp;v=1\n");  // UTF-8
  EXPECT_EQ(run.err, "");

  run = RunCommand({ServeFixture("split.html").bytes()});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  // A page that never came is told apart from a page without a player.
  run = RunCommand({kUnreachable});
  EXPECT_EQ(run.code, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(kUnreachable), std::string::npos) << run.err;

  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {letv.bytes(), "extra"}}) {
    run = RunCommand(arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: telvoro-resolve [--explain] ADDRESS"), std::string::npos);
  }
}

// Runs body in a child process whose network and mount namespaces are its
// own: only loopback, and an /etc/hosts that sends the first site's family's
// hosts to 127.0.0.1, where body serves them. body's lines come back; nothing
// when namespaces cannot be made here.
std::optional<std::vector<std::string>> WithFamilyHostsOnLoopback(const std::function<std::vector<std::string>()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    char hosts[] = "/tmp/telvoro-hosts.XXXXXX";
    const int fd = mkstemp(hosts);
    const std::string names =
        "127.0.0.1 localhost v.youku.com m.youku.com play.tudou.com video.tudou.com player.youku.com\n";
    if (fd < 0 || write(fd, names.data(), names.size()) != static_cast<ssize_t>(names.size())) _exit(78);
    close(fd);
    const bool bound = mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    unlink(hosts);
    if (!bound || std::system("ip link set lo up") != 0) _exit(77);
    std::string out;
    for (const std::string& line : body()) out += line + "\n";
    const bool written = write(pipeFds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    _exit(written ? 0 : 78);
  }
  close(pipeFds[1]);
  const std::string out = child > 0 ? Drain(pipeFds[0]) : (close(pipeFds[0]), std::string());
  int status = 0;
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::vector<std::string>{"died"};
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (WEXITSTATUS(status) != 0) lines.push_back("exit " + std::to_string(WEXITSTATUS(status)));
  return lines;
}

// The family's hosts served for real: the page is fetched once from its own
// host; a row on it wins; its vcode comes before the address; a page that is
// gone leaves the address's id; the command prints the same.
TEST(EmbedPlayer, TheFamilysPagesFetchedFromTheirHosts) {
  const std::string youku = Fixture("youku.html");
  const auto lines = WithFamilyHostsOnLoopback([&youku] {
    LoopbackServer server(80);
    if (!server.ok()) return std::vector<std::string>{"no server on port 80"};
    server.Serve("/v_show/id_XROW.html", HttpResponse(200, "var c = {vcode: 'XPAGE'};\n" + youku));
    server.Serve("/v_show/id_XVCODE.html", HttpResponse(200, "<script>var c = {vcode: 'XPAGE'};</script>\n"));
    server.Serve("/video/id_XGONE==.html", HttpResponse(404, "<html><h1>404 页面不存在</h1></html>"));
    std::vector<std::string> got;
    for (const char* address : {"http://v.youku.com/v_show/id_XROW.html", "http://v.youku.com/v_show/id_XVCODE.html",
                                "http://M.Youku.com/video/id_XGONE==.html"}) {
      got.push_back(ResolvePlayerAddress(Text(address)).bytes());
    }
    for (const auto& request : server.Requests()) got.push_back(request.Header("Host") + " " + request.target);
    const CommandRun run = RunCommand({"http://v.youku.com/v_show/id_XVCODE.html"});
    got.push_back(std::to_string(run.code) + " " + run.out);
    return got;
  });
  if (!lines) GTEST_SKIP() << "no network and mount namespaces here";
  const std::vector<std::string> expected = {
      "http://player.youku.com/player.php/sid/XNzA4MTk5/v.swf",
      Embed("XPAGE").bytes(),
      Embed("XGONE==").bytes(),
      "v.youku.com /v_show/id_XROW.html",
      "v.youku.com /v_show/id_XVCODE.html",
      "m.youku.com /video/id_XGONE==.html",
      "0 " + Embed("XPAGE").bytes(),
      "",  // the command's line feed
  };
  EXPECT_EQ(*lines, expected);
}

}  // namespace
}  // namespace telvoro
