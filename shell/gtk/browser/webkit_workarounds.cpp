#include "shell/gtk/browser/webkit_workarounds.h"

#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/web_view_state.h"

namespace telvoro::shell::workarounds {

// Asked to draw a view that has no page drawn yet, WebKit waits for the web
// process to paint one: half a second and more each time, all of it when the
// web process is itself waiting for this process (while it starts, or for a
// file of our scheme). The window redraws the player many times while the web
// process starts (the address bar lies over it), which held the main loop, and
// with it the player's load, for seconds (bench/ui_block.sh shows the loop's
// longest gap). A view has nothing to show before its first page anyway: the
// views made before any page has loaded draw nothing (what lies below them
// shows) until their first page has committed and finished loading, a load has
// failed for good, the page asks for a dialog, or the web process has ended;
// a page that keeps loading is drawn kDrawAfterCommitMilliseconds after it
// committed (desktop.ruffle.page-still-loading; the other ways out are
// desktop.ruffle.held-failed, held-dialog and held-process-ended). Views made
// once a page has loaded, with the web process up, draw as WebKit does.
void HoldDrawing(WebKitWebView* view) {
  g_signal_connect(view, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer) -> gboolean {
                     return !WebViewOf(WEBKIT_WEB_VIEW(widget)).decisions.Drawn();
                   }),
                   nullptr);
}

void LetDraw(WebKitWebView* view) {
  if (WebViewOf(view).decisions.LetDraw()) gtk_widget_queue_draw(GTK_WIDGET(view));
}

void LetDrawLater(WebKitWebView* view) {
  Later<WebKitWebView>(view, kDrawAfterCommitMilliseconds, [](WebKitWebView* alive) { LetDraw(alive); });
}

}  // namespace telvoro::shell::workarounds
