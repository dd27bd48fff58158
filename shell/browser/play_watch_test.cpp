// Whether a play comes on screen: each case is a run of events and what the
// control must do after each, in order.

#include "shell/browser/play_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvoro::shell {
namespace {

// "arm 8" is a bound of 8 s.
std::string Name(PlayWatch::Next next, const PlayWatch& watch) {
  switch (next) {
    case PlayWatch::Next::kNothing: return "-";
    // Bound() is read after the call that returned next, so it is the bound just armed: 8000 ms
    // prints as "arm 8".
    case PlayWatch::Next::kArm: return "arm " + std::to_string(watch.Bound() / 1000);
    case PlayWatch::Next::kAskPlayer: return "ask";
    // LoadAgain arms kCommitAgainMilliseconds itself, so this always prints "again, arm 16".
    case PlayWatch::Next::kLoadAgain: return "again, arm " + std::to_string(watch.Bound() / 1000);
    case PlayWatch::Next::kShowTimedOut: return "timed out";
  }
  // Reached only for a value outside the enum, since every listed value returns above.
  return "?";
}

// "given", "page" (a page committed), "player" (a player page committed),
// "handed" (the kept page took the movie), "settled", "expire" (the newest
// bound passes), "expire old" (the bound before it), and the player page's
// answers to the newest question: "started", "waiting" (not yet), "silent"
// (no answer in time); "late started" answers an older question.
struct Case {
  const char* name;
  std::vector<std::string> events;
  // What each event returned, as Name writes it, joined by ", " in event order.
  const char* effects;
  // Whether Watching() is still true after the last event, that is, whether a stage is still
  // waited on.
  bool watching;
};

// In "given, expire, expire", Given arms 8 s. The first Expired finds the load stage with
// loadedAgain_ false, so it loads again and arms 16 s. The second finds loadedAgain_ true, settles
// and returns kShowTimedOut, which leaves Watching() false.
const Case kCases[] = {
    {"a page that commits in time is left alone", {"given", "page", "expire"}, "arm 8, -, -", false},
    {"a movie that starts in time is left alone", {"given", "player", "expire", "started"},
     "arm 8, arm 8, ask, -", false},
    {"a load that never commits is loaded again once, then shown as timed out",
     {"given", "expire", "expire"}, "arm 8, again, arm 16, timed out", false},
    {"a load loaded again that then commits is on screen", {"given", "expire", "page", "expire"},
     "arm 8, again, arm 16, -, -", false},
    {"a movie that says twice it has not started is loaded again once; its second start is left to Ruffle",
     {"given", "player", "expire", "waiting", "expire", "waiting", "player", "expire", "waiting", "expire", "waiting"},
     "arm 8, arm 8, ask, arm 4, ask, again, arm 16, arm 8, ask, arm 4, ask, -", false},
    {"a movie that starts by the second question is left alone",
     {"given", "player", "expire", "waiting", "expire", "started"}, "arm 8, arm 8, ask, arm 4, ask, -", false},
    {"a page too busy to answer is asked again, and taken as stuck only after three silences",
     {"given", "handed", "expire", "silent", "expire", "silent", "expire", "silent"},
     "arm 8, arm 8, ask, arm 4, ask, arm 4, ask, again, arm 16", true},
    {"an answer between silences starts their count again",
     {"given", "handed", "expire", "silent", "expire", "silent", "expire", "waiting", "expire", "silent"},
     "arm 8, arm 8, ask, arm 4, ask, arm 4, ask, arm 4, ask, arm 4", true},
    {"a movie loaded again whose page never commits is shown as timed out",
     {"given", "player", "expire", "waiting", "expire", "waiting", "expire"},
     "arm 8, arm 8, ask, arm 4, ask, again, arm 16, timed out", false},
    {"every play may be loaded again once", {"given", "expire", "page", "given", "expire"},
     "arm 8, again, arm 16, -, arm 8, again, arm 16", true},
    {"a new movie in the kept page is asked afresh",
     {"given", "handed", "expire", "waiting", "given", "handed", "expire", "waiting"},
     "arm 8, arm 8, ask, arm 4, arm 8, arm 8, ask, arm 4", true},
    {"a newer address makes the older bound void", {"given", "given", "expire old", "expire"},
     "arm 8, arm 8, -, again, arm 16", true},
    {"the bound of the page does not count for the movie", {"given", "player", "expire old"}, "arm 8, arm 8, -", true},
    {"one question at a time, and an old answer counts for nothing",
     {"given", "player", "expire", "expire", "late started", "started"}, "arm 8, arm 8, ask, -, -, -", false},
    {"an answer dropped or another owner ends the watch", {"given", "settled", "expire", "page"},
     "arm 8, -, -, -", false},
    {"commits with no play on are nobody's", {"player", "handed", "expire", "started"}, "-, -, -, -", false},
};

TEST(PlayWatch, EventsAndWhatTheControlDoes) {
  for (const Case& c : kCases) {
    // A fresh watch for each case, so no turn, count or loadedAgain_ carries over from the case
    // before.
    PlayWatch watch;
    std::string effects;
    // The turn of the newest question, set when kAskPlayer comes back; every answer event is
    // addressed to it. Before any question it is 0.
    std::uint64_t asked = 0;
    for (const std::string& event : c.events) {
      PlayWatch::Next next = PlayWatch::Next::kNothing;
      // Read before the event, so "expire" names the bound armed by the previous event. "expire
      // old" names the one before it, which Expired ignores because its turn is no longer turn_.
      const std::uint64_t turn = watch.Turn();
      using Answer = PlayWatch::Answer;
      if (event == "given") next = watch.Given();
      else if (event == "page") next = watch.Committed(false);
      else if (event == "player") next = watch.Committed(true);
      else if (event == "handed") next = watch.MovieHanded();
      else if (event == "settled") watch.Settled();
      else if (event == "expire") next = watch.Expired(turn);
      else if (event == "expire old") next = watch.Expired(turn - 1);
      else if (event == "started") next = watch.Answered(asked, Answer::kStarted);
      else if (event == "waiting") next = watch.Answered(asked, Answer::kWaiting);
      else if (event == "silent") next = watch.Answered(asked, Answer::kSilent);
      else if (event == "late started") next = watch.Answered(asked - 1, Answer::kStarted);
      else FAIL() << "no event " << event;
      // Expired does not start a new turn when it asks, so Turn() here is the turn the question
      // belongs to and the turn its answer must carry.
      if (next == PlayWatch::Next::kAskPlayer) asked = watch.Turn();
      effects += (effects.empty() ? "" : ", ") + Name(next, watch);
    }
    // The case name labels a failure, since this one test runs every case in turn.
    EXPECT_EQ(effects, c.effects) << c.name;
    EXPECT_EQ(watch.Watching(), c.watching) << c.name;
  }
}

}  // namespace
}  // namespace telvoro::shell
