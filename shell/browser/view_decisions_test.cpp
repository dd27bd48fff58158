// A web view's own decisions: which given address loads when, which page is
// the player page asked for, when the view draws, the dialogs a page gets and
// the loads again after a crash. Each case is a run of events and the effects
// they must have, in order.

#include "shell/browser/view_decisions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace telvoro::shell {
namespace {

// One scenario: events fed in order to a fresh ViewDecisions, and the comma-joined effects they
// must produce.
struct Case {
  const char* name;
  bool drawn;  // whether the view may draw from the start
  // "give ADDRESS", "give ADDRESS restricted", "start" (the engine started a load),
  // "fail" (the load awaited failed), "wait over N", "commit ADDRESS", "finish",
  // "ask MOVIE", "failure", "ended", "crash [given] [shown] SECONDS",
  // "dialog on|off", "login on|off mine|other", "draw"
  std::vector<std::string> events;
  // An event yields zero, one or two effects. "-" marks a call that handed out no address or
  // returned false.
  const char* effects;
};

// In "the bound of an older load", a becomes load 1 and start clears it. b becomes load 2 and c
// waits behind it. "wait over 1" then no longer matches starting_ 2, so it yields "-".
const Case kCases[] = {
    {"an address given loads at once", false, {"give a"}, "load a#1"},
    {"a restricted port loads nothing", false, {"give a:9 restricted"}, "refuse"},
    {"addresses given before the load starts wait, the newest winning",
     false,
     {"give a", "give b", "give c", "start", "give d"},
     "load a#1, wait, wait, next c, load d#2"},
    {"a failed load lets the waiting address go too", false, {"give a", "give b", "fail"}, "load a#1, wait, next b"},
    {"the bound of a load that says nothing lets the newest go, once",
     false,
     {"give a", "give b", "wait over 1", "wait over 1"},
     "load a#1, wait, next b, -"},
    {"the bound of an older load does not let a newer one's address go",
     false,
     {"give a", "start", "give b", "give c", "wait over 1"},
     "load a#1, -, load b#2, wait, -"},
    {"a web process that ends drops what waited", false, {"give a", "give b", "ended", "start"}, "load a#1, wait, draws, -"},
    {"the player page asked for is named on its commit, once",
     true,
     {"ask m", "commit m", "ask m", "commit other", "commit m"},
     "movie m, page, page"},
    {"a view that holds its drawing draws later after a commit, and once its page finishes",
     false,
     {"commit a", "finish", "draw"},
     "page, draw later, finished with a page, draws, -"},
    {"a movie's answer finishes with no page", false, {"start", "finish"}, "-, nothing finished"},
    {"a failure page lets the view draw and forgets the movie asked for",
     false,
     {"ask m", "failure", "commit m"},
     "draws, page"},
    {"three dialogs a load, and none out of sight",
     true,
     {"give a", "start", "dialog off", "dialog on", "dialog on", "dialog on", "dialog on", "give a", "dialog on"},
     "load a#1, -, answered, shown, shown, shown, answered, load a#2, shown"},
    {"a login only for the given address's host, and it counts as a dialog",
     true,
     {"login on other", "login off mine", "login on mine", "dialog on", "dialog on", "login on mine"},
     "answered, answered, shown, shown, shown, answered"},
    {"a crash loads again once, then not within the quiet time, then again",
     true,
     {"crash given shown 0", "crash given shown 29", "crash given shown 31"},
     "load again, say gone, load again"},
    {"a control without an address or out of sight is not loaded again",
     true,
     {"crash shown 0", "crash given 0", "crash given shown 1"},
     "nothing, nothing, load again"},
};

// Dispatches on the first word of each event. a and b are the next two words, and they are empty
// when absent.
std::string Effects(const Case& c) {
  ViewDecisions view(c.drawn);
  std::vector<std::string> effects;
  // Records what a release handed out: "next ADDRESS", or "-" for nothing.
  const auto next = [&](const std::optional<std::string>& address) {
    effects.push_back(address ? "next " + *address : "-");
  };
  for (const std::string& event : c.events) {
    std::istringstream words(event);
    std::string verb, a, b;
    words >> verb >> a >> b;
    if (verb == "give") {
      switch (view.Given(a, b == "restricted")) {
        case ViewDecisions::Give::kWait: effects.push_back("wait"); break;
        case ViewDecisions::Give::kRefuse: effects.push_back("refuse"); break;
        // Starting() is read after Given, so it shows the number just assigned.
        case ViewDecisions::Give::kLoad: effects.push_back("load " + a + "#" + std::to_string(view.Starting())); break;
      }
    } else if (verb == "start") {
      next(view.Started());
    } else if (verb == "fail") {
      next(view.LoadBegan());
    } else if (verb == "wait") {  // "wait over N"
      // In "wait over N" the number is the third word, so it is read from b.
      next(view.WaitOver(static_cast<unsigned>(std::stoul(b))));
    } else if (verb == "commit") {
      const auto commit = view.Committed(a);
      effects.push_back(commit.movie.empty() ? "page" : "movie " + commit.movie);
      // A second effect follows only when the view still holds its drawing.
      if (commit.drawLater) effects.push_back("draw later");
    } else if (verb == "finish") {
      effects.push_back(view.Finished() ? "finished with a page" : "nothing finished");
      // A view draws only after a finish that brought a page, and LetDraw reports this the first
      // time only.
      if (view.Finished() && view.LetDraw()) effects.push_back("draws");
    } else if (verb == "ask") {
      view.AskedPlayerPage(a);
    } else if (verb == "failure") {
      if (view.FailureShown()) effects.push_back("draws");
    } else if (verb == "ended") {
      if (view.ProcessEnded()) effects.push_back("draws");
    } else if (verb == "crash") {
      std::string word;
      bool given = false, shown = false;
      std::int64_t seconds = 0;
      // Skips "crash " and reads the flags in any order. The word that is neither flag gives the
      // seconds, which are scaled to microseconds below.
      std::istringstream rest(event.substr(6));
      while (rest >> word) {
        if (word == "given") given = true;
        else if (word == "shown") shown = true;
        else seconds = std::stoll(word);
      }
      switch (view.Crashed(given, shown, seconds * 1'000'000)) {
        case ViewDecisions::AfterCrash::kNothing: effects.push_back("nothing"); break;
        case ViewDecisions::AfterCrash::kLoadAgain: effects.push_back("load again"); break;
        case ViewDecisions::AfterCrash::kSayGone: effects.push_back("say gone"); break;
      }
    } else if (verb == "dialog") {
      effects.push_back(view.ShowDialog(a == "on") ? "shown" : "answered");
    } else if (verb == "login") {
      effects.push_back(view.ShowLogin(a == "on", b == "mine") ? "shown" : "answered");
    } else if (verb == "draw") {
      effects.push_back(view.LetDraw() ? "draws" : "-");
    } else {
      // An unrecognized verb fails the test instead of being skipped.
      ADD_FAILURE() << "unknown event " << event;
    }
  }
  std::string out;
  // Joins the effects with ", " and no leading separator.
  for (const auto& e : effects) out += (out.empty() ? "" : ", ") + e;
  return out;
}

TEST(ViewDecisions, EventsHaveTheirEffects) {
  // A mismatch reports the case name.
  for (const Case& c : kCases) EXPECT_EQ(Effects(c), c.effects) << c.name;
}

}  // namespace
}  // namespace telvoro::shell
