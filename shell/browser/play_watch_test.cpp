// Whether a play comes on screen: each case is a run of events and what the
// control must do after each, in order.

#include "shell/browser/play_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvoro::shell {
namespace {

const char* Name(PlayWatch::Next next) {
  switch (next) {
    case PlayWatch::Next::kNothing: return "-";
    case PlayWatch::Next::kArm: return "arm";
    case PlayWatch::Next::kAskPlayer: return "ask";
    case PlayWatch::Next::kLoadAgain: return "again";
    case PlayWatch::Next::kShowTimedOut: return "timed out";
  }
  return "?";
}

// "given", "page" (a page committed), "player" (a player page committed),
// "handed" (the kept page took the movie), "settled", "expire" (the newest
// bound passes), "expire old" (the bound before it), "started", "waiting"
// (the player's answer to the newest question), "late started" (an answer
// to an older one).
struct Case {
  const char* name;
  std::vector<std::string> events;
  const char* effects;
  bool watching;
};

const Case kCases[] = {
    {"a page that commits in time is left alone", {"given", "page", "expire"}, "arm, -, -", false},
    {"a movie that starts in time is left alone", {"given", "player", "expire", "started"}, "arm, arm, ask, -", false},
    {"a movie handed to the kept page is watched as well", {"given", "handed", "expire", "waiting"},
     "arm, arm, ask, again", true},
    {"a load that never commits is loaded again once, then shown as timed out",
     {"given", "expire", "expire"}, "arm, again, timed out", false},
    {"a load loaded again that then commits is on screen", {"given", "expire", "page", "expire"},
     "arm, again, -, -", false},
    {"a movie that never starts is loaded again once; its second start is left to Ruffle",
     {"given", "player", "expire", "waiting", "player", "expire", "waiting"},
     "arm, arm, ask, again, arm, ask, -", false},
    {"a movie loaded again whose page never commits is shown as timed out",
     {"given", "player", "expire", "waiting", "expire"}, "arm, arm, ask, again, timed out", false},
    {"every play may be loaded again once", {"given", "expire", "page", "given", "expire"},
     "arm, again, -, arm, again", true},
    {"a newer address makes the older bound void", {"given", "given", "expire old", "expire"},
     "arm, arm, -, again", true},
    {"the bound of the page does not count for the movie", {"given", "player", "expire old"}, "arm, arm, -", true},
    {"one question at a time, and an old answer counts for nothing",
     {"given", "player", "expire", "expire", "late started", "started"}, "arm, arm, ask, -, -, -", false},
    {"an answer dropped or another owner ends the watch", {"given", "settled", "expire", "page"}, "arm, -, -, -", false},
    {"commits with no play on are nobody's", {"player", "handed", "expire"}, "-, -, -", false},
};

TEST(PlayWatch, EventsAndWhatTheControlDoes) {
  for (const Case& c : kCases) {
    PlayWatch watch;
    std::string effects;
    std::uint64_t asked = 0;
    for (const std::string& event : c.events) {
      PlayWatch::Next next = PlayWatch::Next::kNothing;
      const std::uint64_t turn = watch.Turn();
      if (event == "given") next = watch.Given();
      else if (event == "page") next = watch.Committed(false);
      else if (event == "player") next = watch.Committed(true);
      else if (event == "handed") next = watch.MovieHanded();
      else if (event == "settled") watch.Settled();
      else if (event == "expire") next = watch.Expired(turn);
      else if (event == "expire old") next = watch.Expired(turn - 1);
      else if (event == "started") next = watch.Answered(asked, true);
      else if (event == "waiting") next = watch.Answered(asked, false);
      else if (event == "late started") next = watch.Answered(asked - 1, true);
      else FAIL() << "no event " << event;
      if (next == PlayWatch::Next::kAskPlayer) asked = watch.Turn();
      effects += (effects.empty() ? "" : ", ") + std::string(Name(next));
    }
    EXPECT_EQ(effects, c.effects) << c.name;
    EXPECT_EQ(watch.Watching(), c.watching) << c.name;
  }
}

}  // namespace
}  // namespace telvoro::shell
