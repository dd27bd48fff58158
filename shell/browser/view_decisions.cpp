/*
 * Keeps a web view's load bookkeeping as plain state driven by events. Given numbers each load and
 * parks later addresses in next_ until LoadBegan, WaitOver or Started hands them out, or
 * ProcessEnded drops them. Committed matches a page against the movie asked for, LetDraw reports
 * the first permission to draw only once, and Crashed and ShowDialog limit reloads and dialogs.
 */
#include "shell/browser/view_decisions.h"

namespace telvoro::shell {

ViewDecisions::Give ViewDecisions::Given(std::string_view uri, bool restrictedPort) {
  if (starting_) {
    next_ = uri;
    return Give::kWait;
  }
  dialogsShown_ = 0;
  if (restrictedPort) return Give::kRefuse;
  givenUncommitted_ = true;
  // Numbered, so that the bound of an older load cannot let a newer one's address go.
  if (++lastLoad_ == 0) ++lastLoad_;  // 0 means none
  starting_ = lastLoad_;
  return Give::kLoad;
}

std::optional<std::string> ViewDecisions::LoadBegan() {
  if (!starting_) return std::nullopt;
  starting_ = 0;
  if (next_.empty()) return std::nullopt;
  std::string next = std::move(next_);
  next_.clear();
  return next;
}

std::optional<std::string> ViewDecisions::WaitOver(unsigned load) {
  if (!load || starting_ != load) return std::nullopt;
  return LoadBegan();
}

std::optional<std::string> ViewDecisions::Started() {
  ++loads_;
  pageCommitted_ = false;
  return LoadBegan();
}

ViewDecisions::Commit ViewDecisions::Committed(std::string_view uri) {
  pageCommitted_ = true;
  givenUncommitted_ = false;
  Commit commit;
  commit.drawLater = !drawn_;
  // asked_ is cleared either way, so a later commit of the same address is only a page.
  if (!asked_.empty() && asked_ == uri) commit.movie = asked_;
  asked_.clear();
  return commit;
}

bool ViewDecisions::FailureShown() {
  asked_.clear();
  return LetDraw();
}

bool ViewDecisions::LetDraw() {
  if (drawn_) return false;
  drawn_ = true;
  return true;
}

bool ViewDecisions::ProcessEnded() {
  starting_ = 0;
  next_.clear();
  asked_.clear();
  return LetDraw();
}

ViewDecisions::AfterCrash ViewDecisions::Crashed(bool given, bool shown, std::int64_t now) {
  if (!given || !shown) return AfterCrash::kNothing;
  // lastReload_ moves only when a reload is allowed. With a reload at 0 s, a crash at 29 s gives
  // 29e6 < 30e6 and so kSayGone, while a crash at 31 s reloads again.
  if (lastReload_ && now - *lastReload_ < kQuietAfterReloadMicroseconds) return AfterCrash::kSayGone;
  lastReload_ = now;
  return AfterCrash::kLoadAgain;
}

bool ViewDecisions::ShowDialog(bool onScreen) {
  if (!onScreen || dialogsShown_ >= kDialogsShownPerLoad) return false;
  ++dialogsShown_;
  return true;
}

}  // namespace telvoro::shell
