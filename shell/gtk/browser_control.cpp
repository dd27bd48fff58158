#include "shell/gtk/browser_control.h"

#include <cstdio>
#include <optional>
#include <string>

#include "resolve/resolve.h"
#include "shell/browser/player_deck.h"
#include "shell/gtk/page_assets.h"
#include "shell/gtk/web_view.h"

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
  StateOf(view).owner = nullptr;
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
// drawn within the time a user would not notice is taken as not rested.
constexpr guint kRestMilliseconds = 700;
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
  resting->timeout = g_timeout_add(kRestMilliseconds, [](gpointer data) -> gboolean {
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
  // The embed player that a Youku Flash player given goes on to when its
  // answer is no Flash movie; empty once the answer has come.
  std::string embedInstead;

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
    EmbedInstead(view, movie);
  }
  void EmbedInstead(WebKitWebView* view, const std::string& movie);
  void Terminated(WebKitWebView* view) override { turns->Terminated(view); }
  bool IsFront(WebKitWebView* view) const override { return turns->Front() == view; }
  bool OutOfSight(WebKitWebView* view) const override { return turns->OutOfSight(view); }
  std::string GivenAddress() const override { return given; }
};

PlayerDeck::View Deck::Add() {
  GtkWidget* view = CreateBrowserView(turns ? GTK_WIDGET(AsView(turns->Front())) : related);
  StateOf(WEBKIT_WEB_VIEW(view)).owner = this;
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
    if (auto* deck = dynamic_cast<Deck*>(StateOf(view).owner)) deck->Rested(view, painted);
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
    ViewState& state = StateOf(view);
    if (taken) {
      // The control that asked is the view's owner, if it still holds it.
      if (auto* deck = dynamic_cast<Deck*>(state.owner)) deck->turns->MovieTaken(view, pending->address);
    } else if (state.loads == pending->loads) {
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
  auto* pending = new PendingMovie{WeakView(player), movie, StateOf(player).loads};
  webkit_web_view_evaluate_javascript(player, ruffle::PlayScript(movie).c_str(), -1, nullptr, nullptr, nullptr,
                                      MovieTaken, pending);
  return true;
}

// Youku no longer serves its Flash players. The first page that the load of
// one commits in their place (the site's error or other page, or WebKit's own
// when there was no connection) gives way to the site's HTML5 embed player of
// the same video, once. A commit while the given address has not started to
// load yet is an older page's.
void Deck::EmbedInstead(WebKitWebView* view, const std::string& movie) {
  if (embedInstead.empty() || view != turns->Front()) return;
  const ViewState& state = StateOf(view);
  if (state.starting || !state.next.empty()) return;
  std::string embed = std::move(embedInstead);
  embedInstead.clear();
  if (!movie.empty()) return;  // the player page of a Flash movie
  std::fprintf(stderr, "telvoro: %s gave no Flash movie; loading the site's embed player %s\n", given.c_str(),
               embed.c_str());
  given = embed;
  LoadGivenAddress(view, embed.c_str());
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
                         [](GtkWidget* view, gpointer) { StateOf(WEBKIT_WEB_VIEW(view)).owner = nullptr; }, nullptr);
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
  deck.given = uri ? uri : "";
  deck.embedInstead = EmbedPlayerOfFlashAddress(Text(deck.given)).bytes();
  MuteWhileHidden(deck);
  LoadGivenAddress(AsView(deck.turns->ViewForLoad()), uri);
}

}  // namespace telvoro::shell
