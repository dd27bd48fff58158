#include "shell/browser/play_watch.h"

namespace telvoro::shell {

PlayWatch::Next PlayWatch::Wait(Stage stage, unsigned bound) {
  if (stage != stage_) waiting_ = silent_ = 0;
  stage_ = stage;
  bound_ = bound;
  ++turn_;
  asking_ = false;
  return Next::kArm;
}

PlayWatch::Next PlayWatch::LoadAgain() {
  loadedAgain_ = true;
  stage_ = Stage::kDone;  // a fresh wait for the page, whatever stage it came from
  Wait(Stage::kLoading, kCommitAgainMilliseconds);
  return Next::kLoadAgain;
}

PlayWatch::Next PlayWatch::Given() {
  loadedAgain_ = false;
  stage_ = Stage::kDone;
  return Wait(Stage::kLoading, kCommitMilliseconds);
}

PlayWatch::Next PlayWatch::Committed(bool playerPage) {
  if (stage_ == Stage::kDone) return Next::kNothing;
  if (playerPage) return MovieHanded();
  Settled();
  return Next::kNothing;
}

PlayWatch::Next PlayWatch::MovieHanded() {
  if (stage_ == Stage::kDone) return Next::kNothing;
  stage_ = Stage::kDone;  // a new movie: nothing it was asked counts
  return Wait(Stage::kStarting, kStartMilliseconds);
}

void PlayWatch::Settled() {
  stage_ = Stage::kDone;
  ++turn_;
  asking_ = false;
}

PlayWatch::Next PlayWatch::Expired(std::uint64_t turn) {
  if (turn != turn_ || stage_ == Stage::kDone || asking_) return Next::kNothing;
  if (stage_ == Stage::kStarting) {
    asking_ = true;
    return Next::kAskPlayer;
  }
  if (!loadedAgain_) return LoadAgain();
  Settled();
  return Next::kShowTimedOut;
}

PlayWatch::Next PlayWatch::Answered(std::uint64_t turn, Answer answer) {
  if (turn != turn_ || stage_ != Stage::kStarting || !asking_) return Next::kNothing;
  asking_ = false;
  if (answer == Answer::kStarted) {
    Settled();
    return Next::kNothing;
  }
  if (answer == Answer::kWaiting) {
    silent_ = 0;
    ++waiting_;
  } else {
    ++silent_;
  }
  if (waiting_ < 2 && silent_ < kSilencesTaken) {
    Wait(Stage::kStarting, kAskAgainMilliseconds);
    return Next::kArm;
  }
  // A movie that does not start after the fresh start either is left to
  // Ruffle, whose own screen says it is still loading.
  if (loadedAgain_) {
    Settled();
    return Next::kNothing;
  }
  return LoadAgain();
}

}  // namespace telvoro::shell
