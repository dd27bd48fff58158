#pragma once
// Whether what the program gave a browser control comes on screen: the given
// load must commit a page, and a movie's player must run its first frame,
// each within a bound. WebKit and Ruffle now and then leave a load or a movie
// waiting for ever, with every process asleep and nothing on screen; the
// control then starts the web process afresh and loads the given address
// again, once per play, so the user never has to press Enter twice. A load
// that still says nothing the second time is shown as timed out. A movie is
// only taken as stuck when its page answers, twice, that it has not started:
// a page too busy to answer (Ruffle's start on a loaded machine) is on its
// way. Apart from WebKit, so that every turn can be tested; the control
// carries out what it says.

#include <cstdint>

namespace telvoro::shell {

class PlayWatch {
 public:
  // The bounds, in milliseconds. A page commits, and Ruffle runs a movie's
  // first frame, within a second or two on a two-core machine running the
  // desktop tests two at a time (bench/ruffle.sh); with the machine loaded
  // five times over, Ruffle's start took up to 6 s, and its page did not
  // answer for 2 s meanwhile. desktop.ruffle.telvoro-stalled-movie and
  // -stalled-page show the recovery, desktop.ruffle.telvoro-failures the
  // page shown as timed out.
  static constexpr unsigned kCommitMilliseconds = 8000;         // from the address given to its page
  static constexpr unsigned kCommitAgainMilliseconds = 16000;   // the same, loaded again in a fresh process
  static constexpr unsigned kStartMilliseconds = 8000;          // from the player page to the first frame
  static constexpr unsigned kAskAgainMilliseconds = 4000;       // between two questions to the page
  static constexpr unsigned kAnswerMilliseconds = 4000;         // an answer later than this is none
  static constexpr int kSilencesTaken = 3;                      // unanswered questions before the page counts as stuck

  // What the control does next.
  enum class Next {
    kNothing,
    kArm,          // start a bound of Bound() ms: Expired(Turn()) when it passes
    kAskPlayer,    // ask the player page whether its movie started: Answered(Turn(), ...)
    kLoadAgain,    // one line in the log, the web process afresh, the given address again; then arm
    kShowTimedOut  // stop the load and say on screen that nothing answered
  };
  enum class Answer { kStarted, kWaiting, kSilent };

  // The program gave the control an address: a new play, waiting for its page.
  Next Given();
  // The front view committed a page of the play: a player page, whose movie
  // must still start, or anything else (a page, a failure page), which is on screen.
  Next Committed(bool playerPage);
  // The player page kept aside took the play's movie.
  Next MovieHanded();
  // The play ended with what was on screen before (an answer that is neither
  // shown nor saved), or somebody else took over the control (nobody sees it).
  void Settled();
  // The bound of turn passed.
  Next Expired(std::uint64_t turn);
  // The player page's answer to the question of turn.
  Next Answered(std::uint64_t turn, Answer answer);

  std::uint64_t Turn() const { return turn_; }
  unsigned Bound() const { return bound_; }
  bool Watching() const { return stage_ != Stage::kDone; }

 private:
  enum class Stage { kDone, kLoading, kStarting };
  Next Wait(Stage stage, unsigned bound);
  Next LoadAgain();

  Stage stage_ = Stage::kDone;
  std::uint64_t turn_ = 0;  // a new one for every bound started, so that an old bound is known as such
  unsigned bound_ = 0;
  bool loadedAgain_ = false;
  bool asking_ = false;
  int waiting_ = 0;  // answers "not started" in a row
  int silent_ = 0;   // questions unanswered in a row
};

}  // namespace telvoro::shell
