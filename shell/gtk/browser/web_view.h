#pragma once
// The web-browser control's view: a WebKitWebView set up for Flash players,
// with the policies that keep a hostile page inside it (no downloads, windows,
// permissions or file dialogs, a few dialogs at most, a crash loaded again once),
// and the player page it shows for a Flash movie. Its state is its own
// (web_view_state.h, for this library's files only).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace telvoro::shell {

namespace failure {
enum class Kind;  // shell/browser/load_failure.h
}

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

// Shows, in place of what did not load at uri, a page that names it and says
// why; of a video page that never came, with videoPage.
void ShowLoadFailure(WebKitWebView* view, failure::Kind kind, const char* uri, const char* detail,
                     bool videoPage = false);

// Shows Ruffle's player page of the movie in the view.
void ShowPlayerPage(WebKitWebView* view, const std::string& movie);

// Whether a failed load only gave way to another: a newer address, or a player
// page of Ruffle's (a new one, or one kept aside) in place of a movie's own
// response.
bool LoadWasReplaced(const GError* error);

}  // namespace telvoro::shell
