/*
 * Tracks which web view takes loads, which is shown, which player page is kept aside and which
 * emptied view is spare, asking Views to show, add, rest, empty or drop them. ViewForLoad picks
 * the view for a new load, Committed settles the deck once it commits, BringBackKept returns the
 * kept player, and Terminated forgets a view whose process ended.
 */
#include "shell/gtk/player_deck.h"

namespace telvoro::shell {

PlayerDeck::PlayerDeck(Views& views, View first) : views_(views), front_(first), shown_(first) {
  views_.Show(first);
}

void PlayerDeck::ShowView(View view) {
  if (shown_ == view) return;
  shown_ = view;
  views_.Show(view);
}

PlayerDeck::View PlayerDeck::ViewForLoad(bool frontIsPlayerPage) {
  // A shown player page in front is kept and a spare or new view takes the load, so the player
  // survives; an older kept view is dropped first.
  if (front_ == shown_ && frontIsPlayerPage) {
    if (kept_ && kept_ != front_) views_.Drop(kept_);
    kept_ = front_;
    front_ = spare_ ? spare_ : views_.Add();
    spare_ = nullptr;
  }
  return front_;
}

void PlayerDeck::Committed(View view, bool isPlayerPage) {
  if (view == spare_) return;  // its empty page
  if (view != front_) {
    // A page out of the front that goes elsewhere on its own is nothing to keep.
    if (view == kept_) kept_ = nullptr;
    if (view != shown_) views_.Drop(view);
    return;
  }
  const View last = shown_;
  if (last != view) {
    ShowView(view);
    if (last != kept_) {
      views_.Drop(last);
    } else if (!isPlayerPage) {
      views_.Rest(last);
    }
  }
  // One player page at most: the new one replaces the kept one.
  if (isPlayerPage && kept_ && kept_ != view) {
    views_.Drop(kept_);
    kept_ = nullptr;
  }
}

PlayerDeck::View PlayerDeck::BringBackKept(View answering) {
  if (answering != front_ || !kept_ || kept_ == answering) return nullptr;
  const View player = kept_;
  const View last = shown_;
  kept_ = nullptr;
  front_ = player;
  ShowView(player);
  if (last != player && last != answering) views_.Drop(last);
  if (spare_) views_.Drop(spare_);
  spare_ = answering;
  views_.Empty(answering);
  return player;
}

void PlayerDeck::Terminated(View view) {
  if (view == spare_) {
    spare_ = nullptr;
    views_.Drop(view);
    return;
  }
  if (view == front_ || (view != kept_ && view != shown_)) return;
  if (view == kept_) kept_ = nullptr;
  if (view == shown_) ShowView(front_);
  views_.Drop(view);
}

}  // namespace telvoro::shell
