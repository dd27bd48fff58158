#include "shell/browser/player_deck.h"

#include "web/address.h"

namespace telvoro::shell {

PlayerDeck::PlayerDeck(Views& views, View first) : views_(views), front_(first), shown_(first) {
  views_.Show(first);
}

const std::string& PlayerDeck::Movie(View view) const {
  static const std::string kNone;
  const auto it = movies_.find(view);
  return it == movies_.end() ? kNone : it->second;
}

void PlayerDeck::SetMovie(View view, std::string_view movie) {
  if (movie.empty()) {
    movies_.erase(view);
  } else {
    movies_[view] = std::string(movie);
  }
}

void PlayerDeck::ShowView(View view) {
  if (shown_ == view) return;
  shown_ = view;
  views_.Show(view);
}

void PlayerDeck::Drop(View view) {
  if (view == resting_) resting_ = nullptr;
  movies_.erase(view);
  views_.Drop(view);
}

PlayerDeck::View PlayerDeck::ViewForLoad() {
  if (front_ == shown_ && !Movie(front_).empty()) {
    if (kept_ && kept_ != front_) Drop(kept_);
    kept_ = front_;
    front_ = spare_ ? spare_ : views_.Add();
    spare_ = nullptr;
  }
  return front_;
}

void PlayerDeck::Committed(View view, std::string_view movie) {
  if (view == spare_) return;  // its empty page
  SetMovie(view, movie);
  const bool isPlayerPage = !movie.empty();
  if (view != front_) {
    // A page out of the front that goes elsewhere on its own is nothing to keep.
    if (view == kept_) kept_ = nullptr;
    if (view == resting_) {
      resting_ = nullptr;
      ShowView(front_);
    }
    if (view != shown_) Drop(view);
    return;
  }
  const View last = shown_;
  if (last == kept_ && last != view && !isPlayerPage) {
    resting_ = last;
    views_.Rest(last);  // the page goes on show once the player page is Rested
  } else if (last != view) {
    ShowView(view);
    if (last != kept_) Drop(last);
  }
  // One player page at most: the new one replaces the kept one.
  if (isPlayerPage && kept_ && kept_ != view) {
    Drop(kept_);
    kept_ = nullptr;
  }
}

PlayerDeck::View PlayerDeck::BringBackKept(View answering, std::string_view movie) {
  if (answering != front_ || !kept_ || kept_ == answering) return nullptr;
  // The page's address, which the movie's cookies and flashvars go by, cannot change origin.
  const std::optional<std::string> origin = Origin(movie);
  if (!origin || origin != Origin(Movie(kept_))) return nullptr;
  const View player = kept_;
  const View last = shown_;
  kept_ = nullptr;
  resting_ = nullptr;  // it plays again, on show
  front_ = player;
  ShowView(player);
  if (last != player && last != answering) Drop(last);
  if (spare_) Drop(spare_);
  spare_ = answering;
  movies_.erase(answering);
  views_.Empty(answering);
  return player;
}

void PlayerDeck::MovieTaken(View player, std::string_view movie) {
  if (player == front_ || player == kept_ || player == shown_) SetMovie(player, movie);
}

void PlayerDeck::Rested(View player, bool painted) {
  if (player != resting_) return;
  resting_ = nullptr;
  if (shown_ == player && front_ != player) ShowView(front_);
  if (!painted && player == kept_) {
    kept_ = nullptr;
    Drop(player);
  }
}

void PlayerDeck::Terminated(View view) {
  if (view == resting_) resting_ = nullptr;
  movies_.erase(view);  // its page is gone with its process
  if (view == spare_) {
    spare_ = nullptr;
    views_.Drop(view);
    return;
  }
  if (view == front_ || (view != kept_ && view != shown_)) return;
  if (view == kept_) kept_ = nullptr;
  if (view == shown_) ShowView(front_);
  Drop(view);
}

}  // namespace telvoro::shell
