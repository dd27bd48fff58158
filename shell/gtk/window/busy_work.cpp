// A handler's long work (a page fetch) off the user-interface thread, with a
// nested main loop that keeps the window drawn, movable and its hotkeys alive.

#include "shell/gtk/window/busy_work.h"

#include <gtk/gtk.h>

#include <thread>


namespace telvoro::shell {
namespace {

struct BusyState {
  std::atomic<bool> cancelled{false};
  GMainLoop* loop = nullptr;
};

// Keys of the busy window go nowhere (not to the address box, not to the
// page); Esc gives the work up. The hotkeys come by X11 grabs, not through here.
gboolean OnBusyKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval == GDK_KEY_Escape) static_cast<BusyState*>(data)->cancelled = true;
  return TRUE;
}

gboolean QuitWhenDone(gpointer data) {
  g_main_loop_quit(static_cast<BusyState*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// An input-only pane over the whole client area: it takes every pointer press
// meant for the controls beneath (clicks, a middle-button paste, scrolling) and
// gives the pointer one busy shape wherever it is over the window, the web
// view included, which would otherwise set shapes of its own.
GdkWindow* CoverWithBusyPane(GtkWidget* window) {
  GdkWindow* parent = gtk_widget_get_window(window);
  if (!parent) return nullptr;
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_ONLY;
  attributes.x = 0;
  attributes.y = 0;
  // Larger than any screen: the pane is clipped to its window and covers it
  // whatever size the window takes while the work runs.
  attributes.width = 1 << 15;
  attributes.height = 1 << 15;
  attributes.event_mask = GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK |
                          GDK_SMOOTH_SCROLL_MASK | GDK_POINTER_MOTION_MASK;
  attributes.cursor = gdk_cursor_new_from_name(gdk_window_get_display(parent), "wait");
  const int mask = GDK_WA_X | GDK_WA_Y | (attributes.cursor ? GDK_WA_CURSOR : 0);
  GdkWindow* pane = gdk_window_new(parent, &attributes, mask);
  if (attributes.cursor) g_object_unref(attributes.cursor);
  // Its events reach the toplevel, whose own handlers do nothing with them.
  gdk_window_set_user_data(pane, window);
  gdk_window_show(pane);
  gdk_window_raise(pane);
  return pane;
}

void Uncover(GdkWindow* pane) {
  if (!pane) return;
  gdk_window_set_user_data(pane, nullptr);
  gdk_window_destroy(pane);
}

}  // namespace

bool RunWhileBusy(WindowRecord* w, const std::function<void(const std::atomic<bool>& cancelled)>& work) {
  BusyState state;
  state.loop = g_main_loop_new(nullptr, FALSE);
  const gulong keyHandler = g_signal_connect(w->window, "key-press-event", G_CALLBACK(OnBusyKey), &state);
  GdkWindow* pane = CoverWithBusyPane(w->window);
  w->busyCancelled = &state.cancelled;
  WindowHost* list = w->list;
  list->BeginBusy();

  std::thread worker([&] {
    work(state.cancelled);
    // The loop ends only here, so `state` outlives this idle call.
    g_idle_add(QuitWhenDone, &state);
  });
  g_main_loop_run(state.loop);
  worker.join();
  g_main_loop_unref(state.loop);

  list->EndBusy();
  // The window is still there: its destruction waits for this handler's end.
  w->busyCancelled = nullptr;
  Uncover(pane);
  g_signal_handler_disconnect(w->window, keyHandler);
  return !state.cancelled;
}

}  // namespace telvoro::shell
