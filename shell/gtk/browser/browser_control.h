#pragma once
// A browser control of the player: a widget holding the views of the control
// (web_view.h), one on show. After a Flash movie its player page may be kept
// aside, out of sight, while pages are shown, to play the next movie of its
// origin without starting Ruffle again; the turns are the PlayerDeck's
// (shell/browser/player_deck.h), the hand-over of the movie is here.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace telvoro::shell {


// With a related control, the new one shares that control's web process.
GtkWidget* CreateBrowserControl(GtkWidget* related = nullptr);
// The view that the control's loads go to and that shows them.
WebKitWebView* BrowserControlView(GtkWidget* control);
// Loads an address into the control.
void LoadInBrowserControl(GtkWidget* control, const char* uri);
// Why an address that the control was not given never came (a video page).
enum class NeverCame { kNoSuchHost, kRefused, kTimedOut, kInsecure, kHttpStatus, kOther };
// Shows in the control, in place of a player, the failure page of such an
// address (UTF-8), as a failed load of its own would; detail: the network's
// or the server's own words, if any.
void ShowFailureInBrowserControl(GtkWidget* control, NeverCame why, const std::string& uri, int httpStatus,
                                 const std::string& detail);

}  // namespace telvoro::shell
