#include "shell/browser/play_watch.h"

namespace telvoro::shell {

PlayWatch::Next PlayWatch::Wait(Stage stage) {
  stage_ = stage;
  ++turn_;
  asking_ = false;
  return Next::kArm;
}

PlayWatch::Next PlayWatch::Given() {
  loadedAgain_ = false;
  return Wait(Stage::kLoading);
}

PlayWatch::Next PlayWatch::Committed(bool playerPage) {
  if (stage_ == Stage::kDone) return Next::kNothing;
  if (playerPage) return Wait(Stage::kStarting);
  Settled();
  return Next::kNothing;
}

PlayWatch::Next PlayWatch::MovieHanded() {
  if (stage_ == Stage::kDone) return Next::kNothing;
  return Wait(Stage::kStarting);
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
  if (!loadedAgain_) {
    loadedAgain_ = true;
    Wait(Stage::kLoading);
    return Next::kLoadAgain;
  }
  Settled();
  return Next::kShowTimedOut;
}

PlayWatch::Next PlayWatch::Answered(std::uint64_t turn, bool started) {
  if (turn != turn_ || stage_ != Stage::kStarting || !asking_) return Next::kNothing;
  // A movie that does not start after the fresh start either is left to
  // Ruffle, whose own screen says it is still loading.
  if (started || loadedAgain_) {
    Settled();
    return Next::kNothing;
  }
  loadedAgain_ = true;
  Wait(Stage::kLoading);
  return Next::kLoadAgain;
}

}  // namespace telvoro::shell
