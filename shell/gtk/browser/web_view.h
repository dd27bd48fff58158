#pragma once
// The web-browser control's view: a WebKitWebView set up for Flash players,
// with the policies that keep a hostile page inside it (no downloads, windows,
// permissions or file dialogs, a few dialogs at most, a crash loaded again once),
// and the player page it shows for a Flash movie.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shell/gtk/browser/weak_view.h"

namespace telvoro::shell {

namespace failure {
enum class Kind;  // shell/browser/load_failure.h
}

// What a view asks of the browser control that holds it (browser_control.cpp).
class ViewOwner {
 public:
  virtual ~ViewOwner() = default;
  // A movie answered in the view: true when a player page kept aside plays it.
  virtual bool PlayInKeptPage(WebKitWebView* view, const std::string& movie) = 0;
  // The view committed a page: the movie of its player page when it is the
  // player page asked for, empty for anything else.
  virtual void Committed(WebKitWebView* view, const std::string& movie) = 0;
  virtual void Terminated(WebKitWebView* view) = 0;
  // The view's main answer was neither shown nor saved: it keeps what it showed.
  virtual void Settled(WebKitWebView* view) = 0;
  // Whether the view holds the control's newest address.
  virtual bool IsFront(WebKitWebView* view) const = 0;
  // A player page kept aside, or an emptied view: nobody sees it.
  virtual bool OutOfSight(WebKitWebView* view) const = 0;
  // The address the program last gave the control (not one its page went on to).
  virtual std::string GivenAddress() const = 0;
};

// Everything the program keeps about one view.
struct ViewState {
  ViewOwner* owner = nullptr;  // the control holding it; none for a view of its own or once the control is gone
  std::string asked;           // the movie whose player page was asked for, until a page commits
  unsigned loads = 0;          // loads started so far, to tell whether a newer one began
  int dialogsShown = 0;        // since the program last gave it an address
  std::optional<std::int64_t> lastReload;  // after its web process ended
  unsigned starting = 0;  // a given address's load asked for and not started yet: its number, else 0
  std::string next;       // the newest address given meanwhile
  bool pageCommitted = false;  // the load under way has committed a page
  bool givenUncommitted = false;  // a given address's load has committed nothing yet
  bool drawn = false;          // WebKit may draw it (HoldDrawing in web_view.cpp)
};
ViewState& StateOf(WebKitWebView* view);

// A new view sharing the program's web context (created on first use: Chinese
// language, Ruffle for Flash, the web process sandbox). With a related view,
// the new one also shares that view's web process: the controls of one window
// then need one web process, not one each.
GtkWidget* CreateBrowserView(GtkWidget* related = nullptr);

// Whether the widget and its containers below the window are shown; a hidden
// window does not count, since it may be shown again.
bool ShownInItsWindow(GtkWidget* widget);

// Loads an address the program gives. A load asked for while the view's last
// one has not started yet can be lost for good when the view's web process is
// itself still starting (the view then shows nothing, and the control's other
// views wait on it for ever), so a newer address waits for that start, the
// newest of them winning.
void LoadGivenAddress(WebKitWebView* view, const char* uri);

// Shows, in place of what did not load at uri, a page that names it and says why.
void ShowLoadFailure(WebKitWebView* view, failure::Kind kind, const char* uri, const char* detail);

// Shows Ruffle's player page of the movie in the view.
void ShowPlayerPage(WebKitWebView* view, const std::string& movie);

// Whether a failed load only gave way to another: a newer address, or a player
// page of Ruffle's (a new one, or one kept aside) in place of a movie's own
// response.
bool LoadWasReplaced(const GError* error);

}  // namespace telvoro::shell
