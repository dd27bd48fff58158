#include "shell/gtk/browser/fullscreen.h"

#include <cstdio>

#include "shell/gtk/layout/fixed_box.h"
#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/web_view_state.h"

namespace telvoro::shell {
namespace {

constexpr char kHint[] = "按 Esc 键退出全屏";
constexpr guint kHintSeconds = 4;
// How long a page has to leave full screen itself after Esc before the window
// leaves it without the page (a hung or crashed page must not keep the screen).
constexpr guint kPageLeavesMilliseconds = 1000;

using Fullscreen = FullscreenState;

Fullscreen& StateOf(WebKitWebView* view) { return WebViewOf(view).fullscreen; }

void HideHint(Fullscreen& state) {
  if (state.hintTimer) g_source_remove(state.hintTimer);
  state.hintTimer = 0;
  if (!state.hint) return;
  gtk_widget_destroy(state.hint);
  state.hint = nullptr;
  // The X server clears where the popup was to the window's background, and
  // the page's view does not draw itself again for that alone: a box of
  // plain colour would stay on the page until something else redraws it.
  if (state.toplevel) gtk_widget_queue_draw(state.toplevel);
}

// A popup of its own: over the page whatever the page draws, and a page
// cannot hide or restyle it.
void ShowHint(WebKitWebView* view, Fullscreen& state) {
  HideHint(state);
  GtkWidget* hint = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_transient_for(GTK_WINDOW(hint), GTK_WINDOW(state.toplevel));
  GtkWidget* label = gtk_label_new(nullptr);
  char* markup = g_markup_printf_escaped("<span size='x-large' foreground='white'>%s</span>", kHint);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_widget_set_margin_top(label, 12);
  gtk_widget_set_margin_bottom(label, 12);
  gtk_container_add(GTK_CONTAINER(hint), label);
  gtk_widget_set_app_paintable(hint, TRUE);
  g_signal_connect(hint, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
                     cairo_paint(cr);
                     return FALSE;  // the label over it
                   }),
                   nullptr);
  // Placed before it is shown: shown first, it would come up for a moment in
  // the screen's corner, and leave there a box of the background of whatever
  // window lay under it.
  gtk_widget_show(label);
  GtkRequisition size;
  gtk_widget_get_preferred_size(hint, nullptr, &size);
  GdkRectangle screen{0, 0, 0, 0};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view));
  GdkWindow* window = gtk_widget_get_window(state.toplevel);
  if (GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window)
                                   : gdk_display_get_primary_monitor(display))
    gdk_monitor_get_geometry(monitor, &screen);
  gtk_window_move(GTK_WINDOW(hint), screen.x + (screen.width - size.width) / 2, screen.y + 32);
  gtk_widget_show(hint);
  state.hint = hint;
  state.hintTimer = g_timeout_add_seconds(kHintSeconds, [](gpointer data) -> gboolean {
    Fullscreen& s = *static_cast<Fullscreen*>(data);
    s.hintTimer = 0;
    HideHint(s);
    return G_SOURCE_REMOVE;
  }, &state);
}

// The view and each box holding it fill their box, up to the window: the
// address bar and the other controls are out of sight meanwhile.
void Fill(GtkWidget* view, bool on) {
  for (GtkWidget* child = view; GtkWidget* parent = gtk_widget_get_parent(child); child = parent)
    if (IsFixedBox(parent)) FixedBoxSetFilling(parent, on ? child : nullptr);
}

// Asked of the page in a world of our own, where the page's script cannot
// replace exitFullscreen.
void LeaveFullscreen(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, "document.exitFullscreen && document.exitFullscreen()", -1,
                                      "telvoro-fullscreen", nullptr, nullptr, nullptr, nullptr);
}

// The window gives the screen back itself. WebKit does not always: a page
// that leaves full screen while the window is still on its way into it (at
// once, in its fullscreenchange handler, on a busy machine) can leave the
// window over the whole screen, the page at its old size in a corner of it,
// and the rest, where the hint was among it, in the window's background.
void GiveScreenBack(WebKitWebView* view, Fullscreen& state) {
  state.active = false;
  HideHint(state);
  Fill(GTK_WIDGET(view), false);
  if (state.toplevel) gtk_window_unfullscreen(GTK_WINDOW(state.toplevel));
}

// Out of full screen without the page: its web process may be gone, or hung,
// and the user must get the screen back all the same.
void ForceLeave(WebKitWebView* view) {
  Fullscreen& state = StateOf(view);
  if (!state.active) return;
  GiveScreenBack(view, state);
}

// Before the page sees the key: a page that swallows Esc still gives up the
// screen; should its process not answer within a moment, the window leaves
// full screen by itself.
gboolean OnWindowKey(GtkWidget*, GdkEventKey* event, gpointer view) {
  if (event->keyval != GDK_KEY_Escape || !StateOf(WEBKIT_WEB_VIEW(view)).active) return FALSE;
  LeaveFullscreen(WEBKIT_WEB_VIEW(view));
  Later<WebKitWebView>(WEBKIT_WEB_VIEW(view), kPageLeavesMilliseconds, [](WebKitWebView* alive) { ForceLeave(alive); });
  return TRUE;
}

// A page in full screen that ends its own web process must not keep the screen.
void OnTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) { ForceLeave(view); }

gboolean OnUserPress(GtkWidget* view, GdkEvent* event, gpointer) {
  if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) return FALSE;
  StateOf(WEBKIT_WEB_VIEW(view)).gesture = true;
  return FALSE;
}

gboolean OnEnter(WebKitWebView* view, gpointer) {
  Fullscreen& state = StateOf(view);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // WebKit already asks for a gesture of the user; one gesture gives one full
  // screen, so a page that asks again on leaving, or in a loop, gets nothing.
  if (!state.gesture || !gtk_widget_is_toplevel(toplevel)) {
    std::fprintf(stderr, "telvoro: a page asked for the full screen without a click; refused\n");
    LeaveFullscreen(view);
    return TRUE;
  }
  state.gesture = false;
  state.active = true;
  if (state.toplevel != toplevel) {
    if (state.toplevel) {
      g_signal_handler_disconnect(state.toplevel, state.escHandler);
      g_object_remove_weak_pointer(G_OBJECT(state.toplevel), reinterpret_cast<gpointer*>(&state.toplevel));
    }
    state.toplevel = toplevel;
    g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&state.toplevel));
    state.escHandler = g_signal_connect_object(toplevel, "key-press-event", G_CALLBACK(OnWindowKey), view,
                                               static_cast<GConnectFlags>(0));
  }
  Fill(GTK_WIDGET(view), true);
  ShowHint(view, state);
  return FALSE;  // WebKit puts the window in full screen
}

gboolean OnLeave(WebKitWebView* view, gpointer) {
  Fullscreen& state = StateOf(view);
  if (!state.active) return FALSE;
  GiveScreenBack(view, state);
  return FALSE;  // WebKit's own leaving goes on
}

}  // namespace

FullscreenState::~FullscreenState() {
  if (hintTimer) g_source_remove(hintTimer);
  if (hint) gtk_widget_destroy(hint);
  if (toplevel) g_object_remove_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&toplevel));
}

void ControlFullscreen(WebKitWebView* view) {
  gtk_widget_add_events(GTK_WIDGET(view), GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnUserPress), nullptr);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnUserPress), nullptr);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(OnEnter), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(OnLeave), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnTerminated), nullptr);
}

}  // namespace telvoro::shell
