#include "shell/gtk/browser/browser_control.h"

#include <cstdio>
#include <optional>
#include <string>

#include "resolve/resolve.h"
#include "shell/browser/load_failure.h"
#include "shell/browser/log_text.h"
#include "shell/browser/play_watch.h"
#include "shell/browser/player_deck.h"
#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/browser/web_view.h"
#include "shell/gtk/browser/web_view_state.h"
#include "shell/gtk/browser/weak_view.h"
#include "shell/gtk/browser/webkit_workarounds.h"

namespace telvoro::shell {

namespace {

constexpr char kDeck[] = "telvoro-deck";

// A browser control is a GtkStack of views, one on show; which one, which
// player page is kept aside for the next movie and which movie each plays is
// the PlayerDeck's to say. A control that never showed a movie holds one view,
// and pays nothing for this.
WebKitWebView* AsView(PlayerDeck::View view) { return WEBKIT_WEB_VIEW(const_cast<void*>(view)); }

// Whether a script's answer is true; anything else, or an error, is not.
// Takes both.
bool AnsweredTrue(JSCValue* value, GError* error) {
  const bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  return yes;
}

// Out of the deck now, destroyed once the signal it may be inside of is over.
void DropView(WebKitWebView* view) {
  WebViewOf(view).owner = nullptr;
  gtk_widget_hide(GTK_WIDGET(view));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

// The player page set aside stops its movie: no sound, nothing drawn, and its
// player let go of, but Ruffle stays ready for the next one. It stays on show
// until it has drawn itself without the movie (PlayerDeck::Rested): what a
// view last drew on show is what it shows when it comes back. The wait runs
// in a script world of our own, out of the page's reach; a page that has not
// drawn within the time a user would not notice is taken as not rested
// (workarounds::kRestMilliseconds).
constexpr char kRestWorld[] = "telvoro-rest";

struct Resting {
  WeakView view;
  GCancellable* cancellable = g_cancellable_new();
  guint timeout = 0;
  bool told = false;
};

void TellRested(Resting& resting, bool painted);

void RestPlayer(WebKitWebView* view) {
  const std::string rest(ruffle::RestScript());
  webkit_web_view_evaluate_javascript(view, rest.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Owned by the call's answer, which always comes: drawn, failed or cancelled.
  auto* resting = new Resting{WeakView(view)};
  resting->timeout = g_timeout_add(workarounds::kRestMilliseconds, [](gpointer data) -> gboolean {
    auto* late = static_cast<Resting*>(data);
    late->timeout = 0;
    TellRested(*late, false);
    g_cancellable_cancel(late->cancellable);
    return G_SOURCE_REMOVE;
  }, resting);
  const std::string drawn = ruffle::DrawnFunction();
  webkit_web_view_call_async_javascript_function(
      view, drawn.c_str(), -1, nullptr, kRestWorld, nullptr, resting->cancellable,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* answered = static_cast<Resting*>(data);
        GError* error = nullptr;
        const bool painted = AnsweredTrue(
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error), error);
        if (answered->timeout) g_source_remove(answered->timeout);
        TellRested(*answered, painted);
        g_object_unref(answered->cancellable);
        delete answered;
      },
      resting);
}

struct Deck final : PlayerDeck::Views, ViewOwner {
  GtkWidget* stack = nullptr;
  GtkWidget* related = nullptr;     // for the first view: another control's, whose web process it shares
  std::optional<PlayerDeck> turns;  // made once the first view is
  bool muted = false;               // a hidden control: nobody would know where the sound comes from
  std::string given;                // the address the program last gave, loaded again after a crash
  PlayWatch watch;                  // whether that address comes on screen
  // The embed player that a Youku Flash player given goes on to when its
  // answer is no Flash movie; empty once the answer has come.
  std::string embedInstead;
  unsigned orders = 0;              // addresses and failure pages given so far: a waiting one shows only if newest

  void Follow(PlayWatch::Next next);
  void AskPlayer(std::uint64_t turn);

  // What the deck asks of the views.
  PlayerDeck::View Add() override;
  void Show(PlayerDeck::View view) override {
    gtk_stack_set_visible_child(GTK_STACK(stack), GTK_WIDGET(AsView(view)));
  }
  void Drop(PlayerDeck::View view) override { DropView(AsView(view)); }
  void Rest(PlayerDeck::View view) override { RestPlayer(AsView(view)); }
  void Rested(WebKitWebView* view, bool painted) { turns->Rested(view, painted); }
  void Empty(PlayerDeck::View view) override { webkit_web_view_load_uri(AsView(view), "about:blank"); }

  // What the views ask of the control.
  bool PlayInKeptPage(WebKitWebView* view, const std::string& movie) override;
  void Committed(WebKitWebView* view, const std::string& movie) override {
    turns->Committed(view, movie);
    if (EmbedInstead(view, movie)) {
      Follow(watch.Given());  // a play of its own
    } else if (view == turns->Front()) {
      Follow(watch.Committed(!movie.empty()));
    }
  }
  bool EmbedInstead(WebKitWebView* view, const std::string& movie);
  void Terminated(WebKitWebView* view) override { turns->Terminated(view); }
  void Settled(WebKitWebView* view) override {
    if (view == turns->Front()) watch.Settled();
  }
  bool IsFront(WebKitWebView* view) const override { return turns->Front() == view; }
  bool OutOfSight(WebKitWebView* view) const override { return turns->OutOfSight(view); }
  std::string GivenAddress() const override { return given; }
};

PlayerDeck::View Deck::Add() {
  GtkWidget* view = CreateBrowserView(turns ? GTK_WIDGET(AsView(turns->Front())) : related);
  WebViewOf(WEBKIT_WEB_VIEW(view)).owner = this;
  webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(view), muted);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(stack), view);
  return view;
}

void TellRested(Resting& resting, bool painted) {
  if (resting.told) return;
  resting.told = true;
  if (WebKitWebView* view = resting.view.Get()) {
    // The control that set it aside, if it still holds it.
    if (auto* deck = dynamic_cast<Deck*>(WebViewOf(view).owner)) deck->Rested(view, painted);
    g_object_unref(view);
  }
}

// A movie handed to a player page that is already there. Should the page not
// take it after all, it gets a player page of its own, unless a newer load has
// begun meanwhile.
struct PendingMovie {
  WeakView view;
  std::string address;
  unsigned loads;
};

void MovieTaken(GObject* object, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingMovie*>(data);
  GError* error = nullptr;
  const bool taken =
      AnsweredTrue(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error), error);
  if (WebKitWebView* view = pending->view.Get()) {
    WebView& state = WebViewOf(view);
    if (taken) {
      // The control that asked is the view's owner, if it still holds it.
      if (auto* deck = dynamic_cast<Deck*>(state.owner)) {
        deck->turns->MovieTaken(view, pending->address);
        if (view == deck->turns->Front()) deck->Follow(deck->watch.MovieHanded());
      }
    } else if (state.decisions.Loads() == pending->loads) {
      ShowPlayerPage(view, pending->address);
    }
    g_object_unref(view);
  }
  delete pending;
}

// A movie of the origin of the player page kept aside plays there: the page
// comes back on show in place of the view that brought the answer. (Every
// address written to the control while a player page is on show loads beside
// it, so a player page is kept whenever one could take the movie.)
bool Deck::PlayInKeptPage(WebKitWebView* view, const std::string& movie) {
  if (view == turns->Front()) embedInstead.clear();  // a Flash movie: Ruffle plays it
  auto* player = AsView(turns->BringBackKept(view, movie));
  if (!player) return false;
  auto* pending = new PendingMovie{WeakView(player), movie, WebViewOf(player).decisions.Loads()};
  webkit_web_view_evaluate_javascript(player, ruffle::PlayScript(movie).c_str(), -1, nullptr, nullptr, nullptr,
                                      MovieTaken, pending);
  return true;
}

// Youku no longer serves its Flash players. The first page that the load of
// one commits in their place (the site's error or other page, or WebKit's own
// when there was no connection) gives way to the site's HTML5 embed player of
// the same video, once. A commit while the given address has not started to
// load yet is an older page's.
bool Deck::EmbedInstead(WebKitWebView* view, const std::string& movie) {
  if (embedInstead.empty() || view != turns->Front()) return false;
  if (WebViewOf(view).decisions.Waiting()) return false;
  std::string embed = std::move(embedInstead);
  embedInstead.clear();
  if (!movie.empty()) return false;  // the player page of a Flash movie
  std::fprintf(stderr, "telvoro: %s gave no Flash movie; loading the site's embed player %s\n",
               Printable(given, 200).c_str(), Printable(embed, 200).c_str());
  given = embed;
  LoadGivenAddress(view, embed.c_str());
  return true;
}

// A control that is not shown in its window (the notice page's) never sounds;
// a window that is only hidden for a while (behind the tutorial) keeps its sound.
void MuteWhileHidden(Deck& deck) {
  bool muted = !ShownInItsWindow(deck.stack);
  if (muted == deck.muted) return;
  deck.muted = muted;
  gtk_container_foreach(
      GTK_CONTAINER(deck.stack),
      [](GtkWidget* view, gpointer data) {
        webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(view), *static_cast<bool*>(data));
      },
      &muted);
}

Deck* DeckOfStack(GtkWidget* stack) { return static_cast<Deck*>(g_object_get_data(G_OBJECT(stack), kDeck)); }

void Deck::Follow(PlayWatch::Next next) {
  WebKitWebView* front = AsView(turns->Front());
  switch (next) {
    case PlayWatch::Next::kNothing:
      return;
    case PlayWatch::Next::kArm: {
      const std::uint64_t turn = watch.Turn();
      Later<GtkWidget>(stack, watch.Bound(), [turn](GtkWidget* alive) {
        if (Deck* deck = DeckOfStack(alive)) deck->Follow(deck->watch.Expired(turn));
      });
      return;
    }
    case PlayWatch::Next::kAskPlayer:
      AskPlayer(watch.Turn());
      return;
    case PlayWatch::Next::kLoadAgain: {
      std::fprintf(stderr, "telvoro: %s did not come on screen; loading it again in a fresh web process\n",
                   Printable(given, 200).c_str());
      // Whatever WebKit or Ruffle waits for in that process, a new one does not.
      webkit_web_view_terminate_web_process(front);
      const std::string address = given;
      Later<WebKitWebView>(front, 0, [address](WebKitWebView* alive) { LoadGivenAddress(alive, address.c_str()); });
      Follow(PlayWatch::Next::kArm);  // the bound of the load again
      return;
    }
    case PlayWatch::Next::kShowTimedOut: {
      const unsigned waited = (PlayWatch::kCommitMilliseconds + PlayWatch::kCommitAgainMilliseconds) / 1000;
      std::fprintf(stderr, "telvoro: %s did not load: nothing came in %u s, loaded twice\n",
                   Printable(given, 200).c_str(), waited);
      webkit_web_view_stop_loading(front);
      const std::string seconds = std::to_string(waited) + " 秒内没有回应";
      ShowLoadFailure(front, failure::Kind::kTimedOut, given.c_str(), seconds.c_str());
      return;
    }
  }
}

// The answer always comes: the page's, an error, or the cancel of a page that
// does not answer in time, which counts as a movie that did not start.
void Deck::AskPlayer(std::uint64_t turn) {
  struct Question {
    GWeakRef stack;
    std::uint64_t turn;
    GCancellable* cancellable = g_cancellable_new();
    guint timeout = 0;
  };
  auto* question = new Question{{}, turn};
  g_weak_ref_init(&question->stack, stack);
  question->timeout = g_timeout_add(PlayWatch::kAnswerMilliseconds, [](gpointer data) -> gboolean {
    auto* late = static_cast<Question*>(data);
    late->timeout = 0;
    g_cancellable_cancel(late->cancellable);
    return G_SOURCE_REMOVE;
  }, question);
  const std::string script(ruffle::StartedScript());
  webkit_web_view_evaluate_javascript(
      AsView(turns->Front()), script.c_str(), -1, nullptr, nullptr, question->cancellable,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* asked = static_cast<Question*>(data);
        if (asked->timeout) g_source_remove(asked->timeout);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        // A page that could not answer in time is busy, not stuck: Ruffle may be starting.
        const bool silent = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        const bool started = AnsweredTrue(value, error);
        const auto answer = started  ? PlayWatch::Answer::kStarted
                            : silent ? PlayWatch::Answer::kSilent
                                     : PlayWatch::Answer::kWaiting;
        if (auto* alive = static_cast<GtkWidget*>(g_weak_ref_get(&asked->stack))) {
          if (Deck* deck = DeckOfStack(alive)) deck->Follow(deck->watch.Answered(asked->turn, answer));
          g_object_unref(alive);
        }
        g_weak_ref_clear(&asked->stack);
        g_object_unref(asked->cancellable);
        delete asked;
      },
      question);
}

// A failure page is a load of the view's like any other: asked for while the
// view's last load has not started yet, it could be lost, so it waits for
// that start as a given address does, and gives way to anything given since.
constexpr guint kFailureWaitMilliseconds = 50;

void ShowFailureOnceFree(GtkWidget* stack, unsigned order, failure::Kind kind, const std::string& uri,
                         const std::string& detail) {
  Deck* deck = DeckOfStack(stack);
  if (!deck || deck->orders != order) return;
  WebKitWebView* view = AsView(deck->turns->ViewForLoad());
  if (WebViewOf(view).decisions.Waiting()) {
    Later<GtkWidget>(stack, kFailureWaitMilliseconds, [order, kind, uri, detail](GtkWidget* alive) {
      ShowFailureOnceFree(alive, order, kind, uri, detail);
    });
    return;
  }
  ShowLoadFailure(view, kind, uri.c_str(), detail.c_str(), true);
}

}  // namespace

GtkWidget* CreateBrowserControl(GtkWidget* related) {
  auto* deck = new Deck;
  deck->stack = gtk_stack_new();
  g_object_set_data_full(G_OBJECT(deck->stack), kDeck, deck, [](gpointer data) { delete static_cast<Deck*>(data); });
  // Views that outlive the stack for a moment (dropped, or inside a signal)
  // find no control.
  g_signal_connect(deck->stack, "destroy", G_CALLBACK(+[](GtkWidget* stack, gpointer) {
                     gtk_container_foreach(
                         GTK_CONTAINER(stack),
                         [](GtkWidget* view, gpointer) { WebViewOf(WEBKIT_WEB_VIEW(view)).owner = nullptr; }, nullptr);
                   }),
                   nullptr);
  // Shown or hidden with its box: mapped or unmapped then.
  auto remute = +[](GtkWidget* stack, gpointer) {
    if (Deck* shown = DeckOfStack(stack)) MuteWhileHidden(*shown);
  };
  g_signal_connect(deck->stack, "map", G_CALLBACK(remute), nullptr);
  g_signal_connect(deck->stack, "unmap", G_CALLBACK(remute), nullptr);
  deck->related = related ? GTK_WIDGET(BrowserControlView(related)) : nullptr;
  deck->turns.emplace(*deck, deck->Add());
  return deck->stack;
}

WebKitWebView* BrowserControlView(GtkWidget* control) { return AsView(DeckOfStack(control)->turns->Front()); }

void LoadInBrowserControl(GtkWidget* control, const char* uri) {
  Deck& deck = *DeckOfStack(control);
  ++deck.orders;
  deck.given = uri ? uri : "";
  deck.embedInstead = EmbedPlayerOfFlashAddress(Text(deck.given)).bytes();
  MuteWhileHidden(deck);
  // A control nobody sees (the notice page's) is not loaded again: each visit counts.
  if (ShownInItsWindow(deck.stack) && uri) {
    deck.Follow(deck.watch.Given());
  } else {
    deck.watch.Settled();
  }
  LoadGivenAddress(AsView(deck.turns->ViewForLoad()), uri);
}

void ShowFailureInBrowserControl(GtkWidget* control, NeverCame why, const std::string& uri, int httpStatus,
                                 const std::string& detail) {
  failure::Kind kind = failure::Kind::kOther;
  switch (why) {
    case NeverCame::kNoSuchHost: kind = failure::Kind::kNoSuchHost; break;
    case NeverCame::kRefused: kind = failure::Kind::kRefused; break;
    case NeverCame::kTimedOut: kind = failure::Kind::kTimedOut; break;
    case NeverCame::kInsecure: kind = failure::Kind::kInsecure; break;
    case NeverCame::kHttpStatus: kind = failure::Kind::kHttpStatus; break;
    case NeverCame::kOther: break;
  }
  std::fprintf(stderr, "telvoro: %s did not load: %s\n", Printable(uri, 200).c_str(),
               why == NeverCame::kHttpStatus ? ("HTTP " + std::to_string(httpStatus)).c_str()
                                             : Printable(detail.empty() ? "no answer" : detail, 300).c_str());
  Deck& deck = *DeckOfStack(control);
  // The page is the program's own: nothing to load again should its web
  // process end, nothing to watch come on screen.
  deck.given.clear();
  deck.embedInstead.clear();
  deck.watch.Settled();
  ShowFailureOnceFree(control, ++deck.orders, kind, uri,
                      kind == failure::Kind::kHttpStatus ? failure::StatusDetail(httpStatus, detail) : detail);
}

}  // namespace telvoro::shell
