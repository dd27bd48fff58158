// Addresses that reach MainWindow from outside it: its own command line,
// another start of the program, a link dropped on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <telvoro/config.h>

#include "shell/logic/control_names.h"
#include "shell/toolkit/fake/fake_toolkit.h"
#include "shell/logic/handed_address.h"
#include "shell/logic/main_window.h"

namespace telvoro::shell {
namespace {

const Ref kBox{"MainWindow", controls::kAddressBox};
const Ref kPlayer{"MainWindow", controls::kPlayer};
// Two distinct pages, so a test can tell which arrival was played.
const char* kPage = "http://127.0.0.1:47810/v_show/id_X.html";
const char* kOtherPage = "http://127.0.0.1:47810/v_show/id_Y.html";
// The player address the fake resolver answers by default.
const char* kFound = "http://127.0.0.1:47801/player.php/sid/X/v.swf";
const std::string kF10Grab = "hotkey 121";  // the start-up's last step

// Drives the handlers that LoadMainWindow registers with the fake toolkit, as the toolkit would
// call them.
class Arrivals : public ::testing::Test {
 protected:
  // The resolver records each page it is asked for and runs duringFetch inside the fetch, so a
  // test can hand over an address mid-play. It then answers `answer` with no failure. The log is
  // cleared so tests see only what follows loading.
  void Load(const std::string& firstAddress = {}) {
    LoadMainWindow(fake, [this](const Text& page, const std::atomic<bool>&) {
      asked.push_back(page.ToUtf8());
      if (duringFetch) duringFetch();
      return Resolution{answer, {}};
    }, firstAddress);
    fake.log.clear();
  }
  WindowHandlers& Main() { return fake.handlers["MainWindow"]; }
  void StartUp() { Main().firstActivated(); fake.FlushDestruction(); }
  void StartAgain(const std::string& address) { Main().startedAgain(address); }
  void Drop(DropKind kind, const std::string& payload) { Main().dropped(kind, payload); }
  // The first line with the prefix at or after `from`; -1 when none.
  long IndexOf(const std::string& prefix, long from = 0) const {
    // A -1 from an earlier lookup passed as `from` stays -1, so chained lookups fail together
    // instead of indexing before the log.
    if (from < 0) return -1;
    auto it = std::find_if(fake.log.begin() + from, fake.log.end(),
                           [&](const std::string& l) { return l.starts_with(prefix); });
    return it == fake.log.end() ? -1 : it - fake.log.begin();
  }

  FakeToolkit fake;
  // Set to an empty Text to get no player and no failure, which makes Play open the tutorial
  // window.
  Text answer = kFound;
  std::vector<std::string> asked;
  // Empty unless a test sets it; the resolver checks it before calling.
  std::function<void()> duringFetch;
};

TEST_F(Arrivals, TheCommandLinesAddressPlaysOnceTheStartUpHasRun) {
  Load(kPage);
  EXPECT_TRUE(asked.empty());
  // The box is still empty: the command line's address only waits until the start-up has run.
  EXPECT_EQ(fake.Str(kBox, TextProperty::Text), Text());
  StartUp();
  EXPECT_EQ(asked, std::vector<std::string>{kPage});
  EXPECT_EQ(fake.Str(kBox, TextProperty::Text), Text(kPage));
  EXPECT_EQ(fake.Str(kPlayer, TextProperty::Address), Text(kFound));
  // After the whole sequence, its hotkeys included; the box, then the play
  // (the sequence's own reads wait busy too, before the hotkeys).
  const long grabbed = IndexOf(kF10Grab), written = IndexOf("write MainWindow.编辑框1 text=");
  EXPECT_GE(grabbed, 0);
  EXPECT_LT(grabbed, written);
  EXPECT_GT(IndexOf("busy ", written), written);
  // The first "busy" line at or after the grab is the one after the box write, so no busy line
  // comes between them. The start-up's own busy reads all come before its hotkeys.
  EXPECT_EQ(IndexOf("busy ", grabbed), IndexOf("busy ", written));
}

TEST_F(Arrivals, NothingFoundBringsTheTutorialAsEnterWould) {
  // "not an address" passes WhyNotAnAddress, so it is fetched as typed; the empty answer with no
  // failure then opens the tutorial window.
  Load("not an address");
  answer = Text();
  StartUp();
  EXPECT_EQ(asked, std::vector<std::string>{"not an address"});
  EXPECT_GE(IndexOf("load TutorialWindow modal"), 0);
}

// When RunStartUp returns false, FirstActivated returns before startedUp is set. Both the waiting
// address and any handed over are dropped.
TEST_F(Arrivals, AStartUpThatEndsTheProgramPlaysNothing) {
  struct Case {
    const char* what;
    std::function<void(FakeToolkit&)> setUp;
  };
  const Case cases[] = {
      {"offline", [](FakeToolkit& f) { f.online = false; }},
      {"the update taken", [](FakeToolkit& f) {
         // A notice page served by the fake, together with a Yes answer to the message box, drives
         // the start-up down the update path named by the case.
         const std::string page = "<h2 class=\"title content-title\">5000</h2>";
         f.pages[config::kNoticePage] = {Bytes(page.begin(), page.end())};
         f.messageBoxAnswers = {kAnswerYes};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fake per case; Load registers the handlers on it again.
    fake = FakeToolkit{};
    asked.clear();
    c.setUp(fake);
    Load(kPage);
    // Handed over before the start-up, so it only waits and, with the start-up failing, never
    // plays.
    StartAgain(kOtherPage);
    StartUp();
    EXPECT_TRUE(asked.empty());
    // -1: not a single write to the box in the whole log.
    EXPECT_EQ(IndexOf("write MainWindow.编辑框1"), -1);
  }
}

TEST_F(Arrivals, AnotherStartBringsTheWindowForwardAndPlaysACheckedAddress) {
  struct Case {
    std::string address;
    bool played;
  };
  // Rows accepted by WhyNotAnAddress are played, "anything typed" among them. The session-bus rows
  // with a line break, bad UTF-8 or one byte over the limit only bring the window forward.
  const Case cases[] = {
      {"", false},
      {kOtherPage, true},
      {"anything typed", true},
      // Any program on the session bus can send one.
      {"http://a/\nhttp://b/", false},
      {"http://a/\xff", false},
      {std::string(kLongestHandedAddress + 1, 'a'), false},
  };
  Load();
  StartUp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 40));
    fake.log.clear();
    asked.clear();
    StartAgain(c.address);
    ASSERT_FALSE(fake.log.empty());
    // MainWindow is visible after the start-up, so it is the window brought forward, before the
    // address is checked.
    EXPECT_EQ(fake.log.front(), "bring forward MainWindow");
    if (c.played) {
      EXPECT_EQ(asked, std::vector<std::string>{c.address});
      EXPECT_EQ(fake.Str(kBox, TextProperty::Text), Text::FromUtf8(c.address));
    } else {
      // A refused address leaves the bring-forward line as the only entry.
      EXPECT_EQ(fake.log.size(), 1u);
    }
  }
}

// Every arrival before the start-up's end overwrites the waiting address; an empty one only brings
// a window forward. Of kPage, kOtherPage, the dropped kPage and kOtherPage again, only the last is
// fetched, and just once.
TEST_F(Arrivals, BeforeTheStartUpsEndTheLastAddressWaitsForIt) {
  Load(kPage);
  StartAgain(kOtherPage);
  StartAgain("");  // only forward: the address handed before stays
  Drop(DropKind::UriList, std::string(kPage) + "\r\n");
  StartAgain(kOtherPage);
  EXPECT_TRUE(asked.empty());
  StartUp();
  EXPECT_EQ(asked, std::vector<std::string>{kOtherPage});
}

// While PlayBox runs, playing is true, so Hand returns early. Another start still brings a window
// forward; a drop leaves no trace at all.
TEST_F(Arrivals, DuringAPlayAnotherAddressIsIgnoredWithNoChange) {
  Load();
  StartUp();
  fake.WriteText(kBox, TextProperty::Text, "typed");
  // While the page is fetched.
  duringFetch = [this] {
    const std::size_t before = fake.log.size();
    StartAgain(kOtherPage);
    Drop(DropKind::Text, kOtherPage);
    // The log size is cast for the iterator offset, and the slice holds only what the two arrivals
    // logged.
    EXPECT_EQ(std::vector<std::string>(fake.log.begin() + static_cast<long>(before), fake.log.end()),
              std::vector<std::string>{"bring forward MainWindow"});
  };
  // 13 is the key code the box's handler takes as Enter.
  Main().keyPressed.at(controls::kAddressBox)(13, 0);
  EXPECT_EQ(asked, std::vector<std::string>{"typed"});
  EXPECT_EQ(fake.Str(kBox, TextProperty::Text), Text("typed"));

  // While the tutorial window is up, MainWindow hidden: that one comes forward.
  duringFetch = nullptr;
  // An empty answer sends Play to the tutorial window. whileModal runs while that window is up and
  // Play has not yet returned, so playing is still true.
  answer = Text();
  asked.clear();
  fake.whileModal["TutorialWindow"] = [this] {
    const std::size_t before = fake.log.size();
    StartAgain(kOtherPage);
    // MainWindow was hidden before the tutorial window loaded, so StartedAgain brings
    // TutorialWindow forward and plays nothing.
    EXPECT_EQ(std::vector<std::string>(fake.log.begin() + static_cast<long>(before), fake.log.end()),
              std::vector<std::string>{"bring forward TutorialWindow"});
  };
  Main().clicked.at(controls::kPlayButton)();
  EXPECT_EQ(asked, std::vector<std::string>{"typed"});

  // Once it is over, the next one plays.
  fake.whileModal.clear();
  answer = kFound;
  // PlayBox has restored playing to false, so this drop is played at once.
  Drop(DropKind::Text, kOtherPage);
  EXPECT_EQ(asked.back(), kOtherPage);
  EXPECT_EQ(fake.Str(kPlayer, TextProperty::Address), Text(kFound));
}

// Drops that LinkFromDrop refuses never reach Hand. Unlike another start, they bring nothing
// forward and leave the log empty.
TEST_F(Arrivals, ADroppedLinkPlaysAndAnythingElseChangesNothing) {
  Load();
  StartUp();
  fake.WriteText(kBox, TextProperty::Text, "typed");
  fake.log.clear();
  Drop(DropKind::UriList, "file:///home/user/video.html\r\n");
  Drop(DropKind::Text, "javascript:alert(1)");
  Drop(DropKind::UriList, std::string(kPage) + "\r\n" + kOtherPage + "\r\n");
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(asked.empty());

  // A single-link uri-list with its CRLF: the link goes into the box and the found player address
  // into the player.
  Drop(DropKind::UriList, std::string(kPage) + "\r\n");
  EXPECT_EQ(asked, std::vector<std::string>{kPage});
  EXPECT_EQ(fake.Str(kBox, TextProperty::Text), Text(kPage));
  EXPECT_EQ(fake.Str(kPlayer, TextProperty::Address), Text(kFound));
}

}  // namespace
}  // namespace telvoro::shell
