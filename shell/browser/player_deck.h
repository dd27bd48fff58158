#pragma once
// The views of one browser control: the one that takes the control's loads,
// the one on show, and the player page of the last movie, kept aside while
// pages are shown so that the next movie of its origin plays at once instead
// of waiting for Ruffle to start again. Apart from WebKit, so that every turn
// can be tested; the views themselves are behind a small interface.
//
// At most two views: the front and a kept player page, or, while the kept page
// is the front again, the view that gave way to it, emptied and kept for the
// next page (a view made and destroyed for every page would leave some of its
// memory behind each time). The one on show is the front, or, until the front
// commits its first page, the page that was there.
//
// The deck also knows which movie each player page plays, so that "is the
// front a player page" and "may the kept page play this movie" (same origin)
// have one answer.

#include <map>
#include <string>
#include <string_view>

namespace telvoro::shell {

class PlayerDeck {
 public:
  using View = const void*;

  // What the deck asks of the views.
  class Views {
   public:
    virtual ~Views() = default;
    // A new view in the control, sharing its web process; not on show.
    virtual View Add() = 0;
    virtual void Show(View view) = 0;
    // Out of the control, and gone once nothing is using it any more.
    virtual void Drop(View view) = 0;
    // A player page set aside stops its movie, keeping Ruffle, and says so
    // through Rested once it has drawn itself without the movie (or did not
    // in time).
    virtual void Rest(View view) = 0;
    // The view shows nothing any more (an empty page), to be used again.
    virtual void Empty(View view) = 0;
  };

  PlayerDeck(Views& views, View first);

  View Front() const { return front_; }
  View Shown() const { return shown_; }
  View Kept() const { return kept_; }
  View Spare() const { return spare_; }
  // A view nobody sees or will see before it is given a page: a player page
  // kept aside, or the emptied one.
  bool OutOfSight(View view) const { return view && view != shown_ && view != front_; }
  // The movie that the view's player page plays; empty when it shows no player page.
  const std::string& Movie(View view) const;

  // The view that a new address of the control loads in. A player page on
  // show stays on show and is kept while a new view loads the address beside it.
  View ViewForLoad();
  // A view committed a page: movie is the movie of the player page asked for
  // when it is that page, empty for anything else.
  void Committed(View view, std::string_view movie);
  // The front answered with a movie: when the kept player page is of the
  // movie's origin, it becomes the front, on show, and is returned to play the
  // movie; the answering view is emptied. Nothing when there is no such page.
  View BringBackKept(View answering, std::string_view movie);
  // The player page took the movie it was handed (BringBackKept).
  void MovieTaken(View player, std::string_view movie);
  // The player page set aside (Views::Rest) has drawn itself without its
  // movie (painted), or did not say so in time: the page that replaced it
  // goes on show, and a player page that may still hold its movie's last
  // frame is not kept.
  void Rested(View player, bool painted);
  // A view's web process ended; the front, which holds the newest address,
  // is the one to load again, and the only one left.
  void Terminated(View view);

 private:
  void ShowView(View view);
  void Drop(View view);
  void SetMovie(View view, std::string_view movie);

  Views& views_;
  View front_;
  View shown_;
  View kept_ = nullptr;
  View spare_ = nullptr;
  View resting_ = nullptr;  // the kept page on show until it has drawn itself without its movie
  std::map<View, std::string> movies_;  // of the views showing a player page
};

}  // namespace telvoro::shell
