/*
 * Tests RunStartUp against the fake toolkit by comparing the fake's log, an ordered list of every
 * toolkit call it served, with sequences built from the constants below. Each case starts from a
 * fresh fake with MainWindow loaded and both hotkey globals zeroed. It serves one or more notice
 * pages under the configured address, runs the sequence and then one turn of the fake's loop. Then
 * it checks the log together with the caption, the window state and the hotkey ids that were left
 * behind. A last test checks Utf8ToText by itself.
 */
#include "shell/logic/startup.h"
#include "shell/logic/control_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <telvoro/config.h>
#include <telvoro/test_paths.h>

#include "shell/toolkit/fake/fake_toolkit.h"
#include "shell/logic/forms.h"
#include "shell/logic/hotkeys.h"

namespace telvoro::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const std::string kNotice = config::kNoticePage;

// Copies the string byte for byte with no conversion, so each test controls the exact bytes the
// sequence downloads.
Bytes Utf8(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A notice page as the author's site lays it out.
std::string NoticePage(const std::string& title, const std::string& link, const std::string& count) {
  // Carries each marker that RunStartUp searches for: the title between the h2's class and its
  // close, the count after 浏览 up to </span>, and the link inside the clearfix div's paragraph.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>公告</title></head><body>\n"
         "<h2 class=\"title content-title\">" + title + "</h2>\n"
         "<div class=\"info\"><span class=\"views\">浏览" + count + "</span></div>\n"
         "<div class=\"content clearfix\"> <p>" + link + "</p> </div>\n"
         "</body></html>\n";
}

// Log lines of the parts of the sequence, as the fake writes them.
const std::string kOnline = "online? yes";
// Whole log lines: ElementsAreArray compares them as complete strings, so each must match the
// fake's format exactly.
const std::string kVisit = "write MainWindow.超文本浏览框2 address=" + kNotice;
const std::string kDownload = "download " + kNotice;
const std::string kConvert = "convert UTF-8->GBK";
const std::string kOnTop = "write MainWindow alwaysOnTop=1";
const std::string kUpdateBoxYes = "messagebox 36 Kessan提示： 软件已更新，是否更新最新版本？ -> 5";
const std::string kUpdateBoxNo = "messagebox 36 Kessan提示： 软件已更新，是否更新最新版本？ -> 6";
// Logged when the destruction is requested; the fake logs "destroyed MainWindow" separately, once
// it carries it out.
const std::string kDestroy = "destroy MainWindow requested";
std::string Caption(const std::string& count) { return "write MainWindow caption=Telvoro 使用人数" + count; }

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A fresh toolkit with MainWindow loaded, before its first activation.
  void Reset() {
    fake = FakeToolkit{};
    // The hotkey ids are globals shared with hotkeys.h, so without this reset an earlier case's
    // ids would carry over into the next one.
    addressBarHotkey = 0;
    titleBarHotkey = 0;
    fake.LoadWindow(MainWindowForm(), {}, false);
    // Drops the load's own lines so that expected sequences begin with the online check.
    fake.log.clear();
  }
  // A single answer; the Yes cases show that it also serves the later reads of the same address.
  void Serve(const std::string& page) { fake.pages[kNotice] = {Utf8(page)}; }
  // Runs the sequence as the first activation does, then the loop's turn.
  void Run() {
    RunStartUp(fake);
    // Taken before the loop runs, so a test can tell what happened inside RunStartUp from what the
    // loop carried out afterwards.
    sequenceEnd = Log().size();
    fake.Run();
  }
  // The log without the busy waits around the reads (one test looks at them).
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const auto& line : fake.log)
      if (line != "busy MainWindow" && line != "busy done MainWindow") lines.push_back(line);
    return lines;
  }
  // What the title-is-current path does after the first read.
  static std::vector<std::string> Tail(const std::string& count) {
    // The second read's download and conversion, then the caption, then F11 (key 122) registered
    // before F10 (key 121); the fake hands out ids 1 and 2 in order.
    return {kOnTop, kDownload, kConvert, Caption(count), "hotkey 122 -> 1", "hotkey 121 -> 2"};
  }

  FakeToolkit fake;
  std::size_t sequenceEnd = 0;
};

TEST_F(StartUp, OfflineShowsOnlyTheBoxAndEndsWithZero) {
  fake.online = false;
  Run();
  // Offline ends the program before any page is read, and neither hotkey is registered.
  EXPECT_THAT(Log(), ElementsAre("online? no", "messagebox 16 无网络： 未检测到网络… -> 0", "end 0"));
  EXPECT_EQ(fake.endedWith, 0);
  EXPECT_EQ(addressBarHotkey, 0);
  EXPECT_EQ(titleBarHotkey, 0);
}

TEST_F(StartUp, CurrentTitleGoesOnTopCaptionsAndRegistersF11ThenF10Last) {
  Serve(NoticePage("4118", "http://example.org/telvoro.zip", "12345"));
  Run();
  // "4118" equals kNoticeVersion, so no box appears and the page is downloaded only twice.
  std::vector<std::string> expected{kOnline, kVisit, kDownload};
  for (const auto& line : Tail("12345")) expected.push_back(line);
  EXPECT_THAT(Log(), ElementsAreArray(expected));
  EXPECT_EQ(fake.Str({"MainWindow", ""}, TextProperty::Caption).ToUtf8(), "Telvoro 使用人数12345");
  EXPECT_EQ(fake.Int({"MainWindow", ""}, IntProperty::AlwaysOnTop), 1);
  EXPECT_EQ(addressBarHotkey, 1);
  EXPECT_EQ(titleBarHotkey, 2);
  EXPECT_TRUE(fake.IsLoaded("MainWindow"));
  EXPECT_FALSE(fake.endedWith.has_value());
}

// Every page that yields no title: nothing to compare, so no update box.
TEST_F(StartUp, NoTitleNoUpdateBox) {
  const struct {
    const char* what;
    // The "zero byte" case hides a newer title, because Utf8ToText cuts the Text at the first zero
    // byte.
    std::vector<Bytes> answers;  // empty: the download fails
  } cases[] = {
      {"unreachable page", {}},
      {"page without markers", {Utf8("<html><body>浏览7</span></body></html>")}},
      {"empty title", {Utf8(NoticePage("", "http://example.org/x", "7"))}},
      {"title never closed", {Utf8("<h2 class=\"title content-title\">4119 浏览7</span>")}},
      {"zero byte before the title", {Utf8(std::string("<html>\0", 7) + NoticePage("4119", "http://a/", "7"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    fake.pages.clear();
    // With no answer the download fails, so the title comes out empty.
    if (!c.answers.empty()) fake.pages[kNotice] = {c.answers.begin(), c.answers.end()};
    Run();
    // rfind with position 0 tests for a prefix: no message box of any kind is shown.
    for (const auto& line : Log()) EXPECT_EQ(line.rfind("messagebox", 0), std::string::npos) << line;
    // Ending on the F10 registration shows that the whole sequence still ran.
    EXPECT_EQ(Log().back(), "hotkey 121 -> 2");
    EXPECT_TRUE(fake.IsLoaded("MainWindow"));
  }
}

TEST_F(StartUp, OtherTitleAnsweredNoKeepsTheWindow) {
  // The comparison is exact, so a title with a stray space still counts as another version and
  // offers the update.
  for (const char* title : {"4119", "4118 ", " 4118", "4.1.1.9", "新版本"}) {
    SCOPED_TRACE(title);
    Reset();
    fake.messageBoxAnswers = {kAnswerNo};
    Serve(NoticePage(title, "http://example.org/telvoro.zip", "88"));
    Run();
    std::vector<std::string> expected{kOnline, kVisit, kDownload, kUpdateBoxNo};
    for (const auto& line : Tail("88")) expected.push_back(line);
    EXPECT_THAT(Log(), ElementsAreArray(expected));
    EXPECT_TRUE(fake.IsLoaded("MainWindow"));
  }
}

// Yes: the link is opened only when it is an absolute web address; the window
// is set up all the same and goes once the sequence has returned.
TEST_F(StartUp, OtherTitleAnsweredYesOpensOnlyWebLinksThenCloses) {
  const struct {
    std::string link;
    bool opened;
  } cases[] = {
      {"http://example.org/telvoro-4.1.1.9.zip", true},
      {"https://example.org/download?v=4119#top", true},
      {"HTTPS://EXAMPLE.ORG/", true},
      {"http://127.0.0.1:47803/telvoro.zip", true},
      {"", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org/telvoro.zip", false},
      {"//example.org/telvoro.zip", false},
      {"/download/telvoro.zip", false},
      {"http://", false},
      {"https:///path", false},
      {"http:\\\\evil.example/", false},
      {"http://\\\\evil.example/", false},
      {"http://example.org/a b", false},
      {"smb://server/share", false},
      {" http://example.org/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    Reset();
    fake.messageBoxAnswers = {kAnswerYes};
    Serve(NoticePage("4119", c.link, "1,024"));
    Run();
    // Yes adds a strict read for the link before the destroy request; the count's read still
    // follows.
    std::vector<std::string> expected{kOnline, kVisit, kDownload, kUpdateBoxYes, kDownload, kConvert};
    if (c.opened) expected.push_back("open " + c.link);
    expected.push_back(kDestroy);
    for (const auto& line : Tail("1,024")) expected.push_back(line);
    expected.push_back("destroyed MainWindow");
    EXPECT_THAT(Log(), ElementsAreArray(expected));
    // Requested inside the sequence, carried out only after it.
    EXPECT_EQ(sequenceEnd, expected.size() - 1);
    EXPECT_FALSE(fake.IsLoaded("MainWindow"));
    // Closing the window is not EndProgram, and the hotkeys are registered even though the window
    // goes.
    EXPECT_FALSE(fake.endedWith.has_value());
    EXPECT_EQ(titleBarHotkey, 2);
  }
}

// A server that stalls holds the start-up, not the window: every read of the
// notice page runs while the window stays drawn, and only the reads do.
TEST_F(StartUp, EveryReadKeepsTheWindowDrawn) {
  fake.messageBoxAnswers = {kAnswerYes};
  Serve(NoticePage("4119", "http://example.org/", "1"));
  Run();
  int reads = 0;
  for (std::size_t i = 0; i < fake.log.size(); ++i) {
    if (fake.log[i] != kDownload) continue;
    ++reads;
    ASSERT_GT(i, 0u);
    ASSERT_LT(i + 1, fake.log.size());
    EXPECT_EQ(fake.log[i - 1], "busy MainWindow");
    EXPECT_EQ(fake.log[i + 1], "busy done MainWindow");
  }
  // Three reads: the lenient title read, the link read and the count read. Equal busy counts show
  // that nothing else runs busy.
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "busy MainWindow"), 3);
}

// Each read reaches the server afresh: the link and the count come from the
// second and third answers, not from the first.
TEST_F(StartUp, EveryReadIsItsOwnDownload) {
  fake.messageBoxAnswers = {kAnswerYes};
  // The answers are consumed in order, one per download.
  fake.pages[kNotice] = {Utf8(NoticePage("4119", "http://first/", "1")), Utf8(NoticePage("4119", "http://second/", "2")),
                         Utf8(NoticePage("4119", "http://third/", "3"))};
  Run();
  EXPECT_THAT(fake.log, ::testing::Contains("open http://second/"));
  EXPECT_EQ(fake.Str({"MainWindow", ""}, TextProperty::Caption).ToUtf8(), "Telvoro 使用人数3");
}

TEST_F(StartUp, CountAsCapturedFirstOnly) {
  const struct {
    const char* what;
    std::string page;
    std::string caption;
  } cases[] = {
      {"plain", NoticePage("4118", "", "12345"), "Telvoro 使用人数12345"},
      {"brackets and spaces kept", NoticePage("4118", "", " (1,024) "), "Telvoro 使用人数 (1,024) "},
      {"no count", "<h2 class=\"title content-title\">4118</h2><span>访问</span>", "Telvoro 使用人数"},
      {"count across a line break", "<h2 class=\"title content-title\">4118</h2><span>浏览12\n34</span>",
       "Telvoro 使用人数"},
      {"several counts: the first", NoticePage("4118", "", "1") + "<span>浏览2</span>", "Telvoro 使用人数1"},
      {"several titles: the first", NoticePage("4118", "", "5") + NoticePage("4119", "", "6"),
       "Telvoro 使用人数5"},
      {"empty count", NoticePage("4118", "", ""), "Telvoro 使用人数"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Serve(c.page);
    Run();
    EXPECT_EQ(fake.Str({"MainWindow", ""}, TextProperty::Caption).ToUtf8(), c.caption);
    for (const auto& line : Log()) EXPECT_EQ(line.rfind("messagebox", 0), std::string::npos) << line;
  }
}

// A page that the strict conversion rejects leaves link and count empty; the
// lenient first read still finds the title.
TEST_F(StartUp, PageThatIsNotUtf8) {
  std::string page = NoticePage("4119", "http://example.org/x", "77");
  // Bytes that are not UTF-8 make the strict conversion yield an empty Text. The lenient first
  // read substitutes them, so it still finds "4119" and the box appears.
  page += "\xff\xfe broken";
  fake.messageBoxAnswers = {kAnswerYes};
  Serve(page);
  Run();
  // No "open" line, because the link found in the empty Text is empty.
  std::vector<std::string> expected{kOnline, kVisit, kDownload, kUpdateBoxYes, kDownload, kConvert, kDestroy};
  for (const auto& line : Tail("")) expected.push_back(line);
  expected.push_back("destroyed MainWindow");
  EXPECT_THAT(Log(), ElementsAreArray(expected));
}

TEST_F(StartUp, RefusedKeyLeavesTheOtherWorking) {
  const Ref bar{"MainWindow", controls::kAddressBar};
  const Ref window{"MainWindow", ""};
  {
    SCOPED_TRACE("F10 refused");
    Reset();
    Serve(NoticePage("4118", "", "1"));
    // F11 registers first and gets 7; F10 gets 0, which is how the fake reports a refused
    // registration.
    fake.hotkeyIds = {7, 0};
    Run();
    EXPECT_EQ(addressBarHotkey, 7);
    EXPECT_EQ(titleBarHotkey, 0);
    OnHotkey(fake, 7, 0);
    EXPECT_EQ(fake.Int(bar, IntProperty::Visible), 0);
    // Id 0 triggers neither action even though the refused key's stored id is 0: the border keeps
    // its 1 and the bar stays hidden.
    OnHotkey(fake, 0, 0);
    EXPECT_EQ(fake.Int(window, IntProperty::Border), 1);
    EXPECT_EQ(fake.Int(bar, IntProperty::Visible), 0);
    OnHotkey(fake, 7, 0);
    EXPECT_EQ(fake.Int(bar, IntProperty::Visible), 1);
  }
  {
    SCOPED_TRACE("F11 refused");
    Reset();
    Serve(NoticePage("4118", "", "1"));
    fake.hotkeyIds = {0, 9};
    Run();
    EXPECT_EQ(addressBarHotkey, 0);
    EXPECT_EQ(titleBarHotkey, 9);
    OnHotkey(fake, 0, 0);
    // Here too id 0 leaves the bar alone, while 9 toggles the border off.
    EXPECT_EQ(fake.Int(bar, IntProperty::Visible), 1);
    OnHotkey(fake, 9, 0);
    EXPECT_EQ(fake.Int(window, IntProperty::Border), 0);
    EXPECT_EQ(fake.Int(bar, IntProperty::Visible), 1);
  }
}

// The sample notice page that the project ships carries every marker.
TEST_F(StartUp, TheShippedNoticePage) {
  // Read in binary so that the served bytes are exactly those of the file.
  std::ifstream file(std::string(config::kSourceDir) + "/shell/notice/notice.html", std::ios::binary);
  ASSERT_TRUE(file);
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Serve(page);
  Run();
  std::vector<std::string> expected{kOnline, kVisit, kDownload};
  for (const auto& line : Tail("1024")) expected.push_back(line);
  EXPECT_THAT(Log(), ElementsAreArray(expected));

  // With a newer title, its download link is the one that opens.
  Reset();
  fake.messageBoxAnswers = {kAnswerYes};
  const std::string marker = "content-title\">4118<";
  std::string newer = page;
  // Raising the title to "4119" turns the same page into an update offer, whose Yes opens the
  // page's own link.
  newer.replace(newer.find(marker), marker.size(), "content-title\">4119<");
  Serve(newer);
  Run();
  EXPECT_THAT(fake.log, ::testing::Contains("open https://telvoro.github.io/download/telvoro-4.1.1.8.tar.gz"));
}

TEST(Utf8ToText, ConvertsToGbkWithSubstitutesAndEndsAtZero) {
  // Empty input gives the empty Text rather than a conversion of nothing.
  EXPECT_EQ(Utf8ToText({}), Text());
  EXPECT_EQ(Utf8ToText(Utf8("title content-title\">4118</h2>")), Text("title content-title\">4118</h2>"));
  EXPECT_EQ(Utf8ToText(Utf8("浏览")).bytes(), "\xe4\xaf\xc0\xc0");
  EXPECT_EQ(Utf8ToText(Utf8("Telvoro 使用人数")).bytes(), "Telvoro \xCA\xB9\xD3\xC3\xC8\xCB\xCA\xFD");
  // The whole input is converted, but the Text stops at the zero byte, leaving only "ab".
  EXPECT_EQ(Utf8ToText(Utf8(std::string("ab\0cd", 5))), Text("ab"));
  // Bad input never empties the page: the text around it stays.
  const Text broken = Utf8ToText(Utf8("<h2>\xff\xfe</h2>"));
  EXPECT_EQ(Left(broken, 4), Text("<h2>"));
  EXPECT_EQ(Right(broken, 5), Text("</h2>"));
  const Text emoji = Utf8ToText(Utf8("a😀b"));
  EXPECT_EQ(Left(emoji, 1), Text("a"));
  EXPECT_EQ(Right(emoji, 1), Text("b"));
  // The character that GBK lacks is replaced by something, so the Text is longer than the two
  // letters around it.
  EXPECT_GT(emoji.Length(), 2);
}

}  // namespace
}  // namespace telvoro::shell
