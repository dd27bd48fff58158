#pragma once
// Whether what the program gave a browser control comes on screen: the given
// load must commit a page, and a movie's player must run its first frame,
// each within a bound. WebKit and Ruffle now and then leave a load or a movie
// waiting for ever, with every process asleep and nothing on screen; the
// control then starts the web process afresh and loads the given address
// again, once per play, so the user never has to press Enter twice. A load
// that still says nothing the second time is shown as timed out. Apart from
// WebKit, so that every turn can be tested; the control carries out what it
// says.

#include <cstdint>

namespace telvoro::shell {

class PlayWatch {
 public:
  // What the control does next.
  enum class Next {
    kNothing,
    kArm,          // start the bound of turn Turn(): Expired(Turn()) when it passes
    kAskPlayer,    // ask the player page whether its movie started: Answered(turn, ...)
    kLoadAgain,    // one line in the log, the web process afresh, the given address again; then arm
    kShowTimedOut  // stop the load and say on screen that nothing answered
  };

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
  // The player page's answer for turn: whether its movie started (its first
  // frame ran, or Ruffle showed why it cannot).
  Next Answered(std::uint64_t turn, bool started);

  std::uint64_t Turn() const { return turn_; }
  bool Watching() const { return stage_ != Stage::kDone; }

 private:
  enum class Stage { kDone, kLoading, kStarting };
  Next Wait(Stage stage);

  Stage stage_ = Stage::kDone;
  std::uint64_t turn_ = 0;  // a new one for every bound started, so that an old bound is known as such
  bool loadedAgain_ = false;
  bool asking_ = false;
};

}  // namespace telvoro::shell
