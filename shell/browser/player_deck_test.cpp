// The turns of a browser control's views: which takes the loads, which shows,
// which player page is kept aside, which movie each plays and which go. Each
// case is a run of events and the effects they must have, in order.

#include "shell/browser/player_deck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace telvoro::shell {
namespace {

// Views are named A, B, C... in the order they are made; every effect is written down.
class RecordingViews final : public PlayerDeck::Views {
 public:
  // Views are named from B onward because made_ starts at 1; A is the view handed to the deck's
  // constructor.
  PlayerDeck::View Add() override {
    // Each name stands for one address inside kNames, so a View is only a distinct pointer, and
    // Name turns it back into its letter.
    const PlayerDeck::View view = ViewNamed(static_cast<char>('A' + made_++));
    Write("add", view);
    return view;
  }
  void Show(PlayerDeck::View view) override { Write("show", view); }
  void Drop(PlayerDeck::View view) override { Write("drop", view); }
  void Rest(PlayerDeck::View view) override { Write("rest", view); }
  void Empty(PlayerDeck::View view) override { Write("empty", view); }

  // 'C' gives &kNames[2]; Name reverses this by subtracting kNames and adding 'A'.
  static PlayerDeck::View ViewNamed(char name) { return &kNames[name - 'A']; }
  static std::string Name(PlayerDeck::View view) {
    // A null view prints "-", as in the after strings and in "-> -" for a BringBackKept that
    // returned nothing.
    return view ? std::string(1, static_cast<char>('A' + (static_cast<const char*>(view) - kNames))) : "-";
  }
  // Every call becomes "verb name", joined by ", ", so the log can be compared whole with a case's
  // effects.
  void Write(const std::string& what, PlayerDeck::View view) { log_ += (log_.empty() ? "" : ", ") + what + " " + Name(view); }
  std::string log_;

 private:
  // Only the addresses of these bytes are used, never their values. They give the names A to H, so
  // a case may make at most seven views besides A.
  static constexpr char kNames[8] = {};
  int made_ = 1;  // A is the control's first view
};

struct Case {
  // Also the test's name, once Turns replaces every character other than a letter or digit.
  const char* name;
  // "load player", "load page", "commit B player", "commit B page", "bring B", "bring B two", "take A",
  // "rested A" (drawn without its movie), "unrested A" (no word in time), "end A"
  std::vector<std::string> events;
  // The Views calls in order, with "-> X" for what each bring event got back from BringBackKept.
  const char* effects;
  // Front(), Shown(), Kept() and Spare() after the last event, each as a letter or "-".
  const char* after;  // "front shown kept spare"
};

// The control starts with view A; "player" on a load says the front shows a
// player page, as the deck must know from the commits. Player pages and the
// movies brought to them are of one origin, "two" names another.
const Case kCases[] = {
    {"a page after a page loads in the same view", {"commit A page", "load page", "commit A page"}, "show A", "A A - -"},
    {"a page after a movie keeps the player page aside, stopped, and shows once it has drawn itself so",
     {"commit A player", "load player", "commit B page", "rested A"},
     "show A, add B, rest A, show B",
     "B B A -"},
    {"until then the player page stays on show",
     {"commit A player", "load player", "commit B page"},
     "show A, add B, rest A",
     "B A A -"},
    {"a player page that does not say it has drawn itself without its movie is not kept",
     {"commit A player", "load player", "commit B page", "unrested A"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"a movie of its origin while the player page rests plays there at once; the late answer changes nothing",
     {"commit A player", "load player", "commit B page", "load page", "bring B", "unrested A"},
     "show A, add B, rest A, empty B, -> A",
     "A A - B"},
    {"a resting player page whose web process ends gives way to the page",
     {"commit A player", "load player", "commit B page", "end A", "rested A"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"a resting player page going elsewhere on its own gives way to the page",
     {"commit A player", "load player", "commit B page", "commit A page", "rested A"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"a movie of its origin after the page brings the kept page back, and the page's view is emptied",
     {"commit A player", "load player", "commit B page", "rested A", "load page", "bring B", "commit B page"},
     "show A, add B, rest A, show B, show A, empty B, -> A",
     "A A - B"},
    {"a movie of its origin answered while the player page still shows: the new view is emptied",
     {"commit A player", "load player", "bring B"},
     "show A, add B, empty B, -> A",
     "A A - B"},
    {"the emptied view takes the next page; no view is made or dropped for it",
     {"commit A player", "load player", "bring B", "load player", "commit B page", "rested A", "load page", "bring B",
      "load player", "bring B"},
     "show A, add B, empty B, -> A, rest A, show B, show A, empty B, -> A, empty B, -> A",
     "A A - B"},
    {"an answer never shown (a download) leaves the player page on show, and kept",
     {"commit A player", "load player", "load page"},
     "show A, add B",
     "B A A -"},
    {"another origin's player page replaces the kept one",
     {"commit A player", "load player", "commit B player"},
     "show A, add B, show B, drop A",
     "B B - -"},
    {"another origin's movie after a page: its player page replaces the kept one",
     {"commit A player", "load player", "commit B page", "rested A", "load page", "commit B player"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"a kept page brought back is kept again for the next page",
     {"commit A player", "load player", "bring B", "load player", "commit B page", "rested A"},
     "show A, add B, empty B, -> A, rest A, show B",
     "B B A -"},
    {"a kept page going elsewhere on its own is not kept",
     {"commit A player", "load player", "commit B page", "rested A", "commit A page"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"a player page on show going elsewhere while the new view loads goes when that view shows",
     {"commit A player", "load player", "commit A page", "commit B page"},
     "show A, add B, show B, drop A",
     "B B - -"},
    {"nothing to bring back without a kept page, or for a view other than the front",
     {"bring A", "commit A player", "load player", "bring A"},
     "show A, -> -, add B, -> -",
     "B A A -"},
    {"a kept page whose web process ended goes; the front stays",
     {"commit A player", "load player", "commit B page", "rested A", "end A", "end B"},
     "show A, add B, rest A, show B, drop A",
     "B B - -"},
    {"an emptied view whose web process ended goes",
     {"commit A player", "load player", "bring B", "end B", "load player"},
     "show A, add B, empty B, -> A, drop B, add C",
     "C A A -"},
    {"a player page on show whose web process ended gives way to the loading view",
     {"commit A player", "load player", "end A"},
     "show A, add B, show B, drop A",
     "B B - -"},
    {"a movie of another origin brings nothing back; its own player page replaces the kept one",
     {"commit A player", "load player", "commit B page", "rested A", "load page", "bring B two", "commit B player"},
     "show A, add B, rest A, show B, -> -, drop A",
     "B B - -"},
    {"the origin that counts is the kept page's own movie's, after it took another",
     {"commit A player two", "load player", "bring B two", "take A", "load player", "commit B page", "rested A",
      "load page", "bring B two", "bring B"},
     "show A, add B, empty B, -> A, rest A, show B, -> -, show A, empty B, -> A",
     "A A - B"},
    {"a page that replaced the player page in its own view is no player page: nothing is kept",
     {"commit A player", "commit A page", "load page", "bring A"},
     "show A, -> -",
     "A A - -"},
    {"a player page whose web process ended plays nothing any more",
     {"commit A player", "end A", "load page", "commit A page"},
     "show A",
     "A A - -"},
};

// Parameterized so that each case runs, and fails, as a test of its own.
class PlayerDeckTest : public testing::TestWithParam<Case> {};

TEST_P(PlayerDeckTest, EventsHaveTheirEffects) {
  const Case& c = GetParam();
  RecordingViews views;
  // The constructor shows A, which is why every effects string begins with "show A".
  PlayerDeck deck(views, RecordingViews::ViewNamed('A'));
  for (const std::string& event : c.events) {
    std::istringstream words(event);
    std::string verb, name, kind;
    // "commit B player two" reads verb "commit", name "B" and kind "player"; the commit branch
    // reads "two" as a further word. In "bring B two", "two" is the kind.
    words >> verb >> name >> kind;
    const auto movie = [&kind](std::string_view of) {
      return std::string(kind == "two" ? "http://two:8080/" : "http://one/") + std::string(of);
    };
    if (verb == "load") {
      // The case's "load player" or "load page" must agree with what the deck learned from the
      // commits; ASSERT ends the case at the first disagreement.
      ASSERT_EQ(!deck.Movie(deck.Front()).empty(), name == "player") << event;
      // When the front is also on show and plays a movie, this makes B, or reuses the spare, and
      // keeps the player page aside.
      const PlayerDeck::View view = deck.ViewForLoad();
      // Loads go to the front, whatever is on show.
      ASSERT_EQ(view, deck.Front()) << event;
    } else if (verb == "commit") {
      std::string kindOfPage;
      words >> kindOfPage;
      // A player commit carries its movie's address, of origin two when "two" follows; a page
      // commits with an empty movie, which the deck takes as no player page.
      const std::string played = kind == "player" ? (kindOfPage == "two" ? "http://two:8080/" : "http://one/") + name
                                                  : std::string();
      deck.Committed(RecordingViews::ViewNamed(name[0]), played);
    } else if (verb == "bring") {
      // The view BringBackKept returns is logged like any effect, "-> A" or "-> -", so a case also
      // checks what was brought back.
      views.Write("->", deck.BringBackKept(RecordingViews::ViewNamed(name[0]), movie("next.swf")));
    } else if (verb == "take") {
      // The page brought back took the movie: it is its origin's from now on.
      deck.MovieTaken(RecordingViews::ViewNamed(name[0]), "http://one/taken.swf");
    } else if (verb == "rested" || verb == "unrested") {
      // "rested" says the page drew itself without its movie; "unrested" says no word came in
      // time, which drops a kept page.
      deck.Rested(RecordingViews::ViewNamed(name[0]), verb == "rested");
    } else if (verb == "end") {
      deck.Terminated(RecordingViews::ViewNamed(name[0]));
    } else {
      FAIL() << "no such event: " << event;
    }
  }
  // Compared whole: one extra, missing or reordered Show, Drop, Rest or Empty fails the case.
  EXPECT_EQ(views.log_, c.effects);
  EXPECT_EQ(RecordingViews::Name(deck.Front()) + " " + RecordingViews::Name(deck.Shown()) + " " +
                RecordingViews::Name(deck.Kept()) + " " + RecordingViews::Name(deck.Spare()),
            c.after);
  // After every case, the front and the shown view are never out of sight.
  EXPECT_FALSE(deck.OutOfSight(deck.Front()));
  EXPECT_FALSE(deck.OutOfSight(deck.Shown()));
  // A kept page is out of sight only while another view is on show; while it still shows, as in "B
  // A A -", it is not.
  if (deck.Kept()) {
    EXPECT_EQ(deck.OutOfSight(deck.Kept()), deck.Kept() != deck.Shown());
  }
  // The emptied spare is never front or shown, so it must always be out of sight.
  if (deck.Spare()) {
    EXPECT_TRUE(deck.OutOfSight(deck.Spare()));
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, PlayerDeckTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
}  // namespace telvoro::shell
