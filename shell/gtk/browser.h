#pragma once
// The web-browser control's view: a WebKitWebView set up for Flash players.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace telvoro::shell {

// A new view sharing the program's web context (created on first use: Chinese
// language, Ruffle for Flash, the web process sandbox). With a related view,
// the new one also shares that view's web process: the controls of one window
// then need one web process, not one each.
GtkWidget* CreateBrowserView(GtkWidget* related = nullptr);

// A browser control of the player: a widget holding the views of the control,
// made with CreateBrowserView, one on show. After a Flash movie its player page
// may be kept aside, out of sight, while pages are shown, to play the next
// movie of its origin without starting Ruffle again. With a related control,
// the new one shares that control's web process.
GtkWidget* CreateBrowserControl(GtkWidget* related = nullptr);
// The view that the control's loads go to and that shows them.
WebKitWebView* BrowserControlView(GtkWidget* control);
// Loads an address into the control.
void LoadInBrowserControl(GtkWidget* control, const char* uri);

// Whether a failed load only gave way to another: a newer address, or a player
// page of Ruffle's (a new one, or one kept aside) in place of a movie's own
// response.
bool LoadWasReplaced(const GError* error);

}  // namespace telvoro::shell
