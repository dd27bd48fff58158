// A window's frame and outer rectangle. The window manager tells us its
// frame through the _NET_FRAME_EXTENTS property, some time after the frame has
// changed; until then we hold the outer rectangle the window had, and give it
// back once the new frame is known. A hidden window remembers the rectangle it
// left, since an unmapped window has no origin to read.

#include "shell/gtk/window/window_frame.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "shell/gtk/layout/fixed_box.h"

namespace telvoro::shell {
namespace {

std::optional<Extents> ReadFrameExtents(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  const int status = XGetWindowProperty(x, GDK_WINDOW_XID(window), property, 0, 4, False, XA_CARDINAL, &type,
                                        &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  std::optional<Extents> result;
  if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
    const long* v = reinterpret_cast<const long*>(data);
    result = Extents{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return result;
}

// Asks the window manager what frame it will put around the (realized, not yet
// shown) window, and waits a little for the answer.
std::optional<Extents> RequestFrameExtents(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  GdkScreen* screen = gdk_window_get_screen(window);
  if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return std::nullopt;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(window);
  event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  event.xclient.format = 32;
  XSendEvent(x, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x);
  for (int i = 0; i < 150; ++i) {  // 300 ms at most
    if (auto extents = ReadFrameExtents(window)) return extents;
    g_usleep(2000);
  }
  return std::nullopt;
}

Extents FrameFor(const WindowRecord* w, int border) {
  if (!Decorated(border)) return {};
  return w->framedExtents.value_or(Extents{});
}

bool Mapped(const WindowRecord* w) { return gtk_widget_get_mapped(w->window); }

// Gives the window the client size; a fixed frame takes it from its content.
void SetClientSize(WindowRecord* w, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (Resizable(w->border)) {
    FixedBoxSetRequest(w->client, 0, 0);
  } else {
    FixedBoxSetRequest(w->client, width, height);
  }
  gtk_window_resize(GTK_WINDOW(w->window), width, height);
}

void MoveFrameTo(WindowRecord* w, int x, int y) {
  // With the default gravity the window manager puts the frame's corner there.
  gtk_window_move(GTK_WINDOW(w->window), x, y);
  if (gtk_widget_get_realized(w->window)) gdk_window_move(gtk_widget_get_window(w->window), x, y);
}

// The frame may change; the outer rectangle stays.
void HoldOuter(WindowRecord* w, const Rect& outer, const Extents& frame) {
  w->extents = frame;
  SetClientSize(w, outer.width - frame.left - frame.right, outer.height - frame.top - frame.bottom);
  MoveFrameTo(w, outer.x, outer.y);
}

void ApplyBorder(WindowRecord* w) {
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_window_set_decorated(window, Decorated(w->border));
  gtk_window_set_resizable(window, Resizable(w->border));
  if (GdkWindow* gw = gtk_widget_get_window(w->window)) {
    int functions = GDK_FUNC_MOVE;
    if (Resizable(w->border)) functions |= GDK_FUNC_RESIZE;
    if (w->form.minimiseButton) functions |= GDK_FUNC_MINIMIZE;
    if (w->form.maximiseButton && Resizable(w->border)) functions |= GDK_FUNC_MAXIMIZE;
    if (w->form.closeButton) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gw, static_cast<GdkWMFunction>(functions));
    // Some window managers keep the buttons whatever the functions say, and
    // drop them only when the decorations leave them out.
    if (Decorated(w->border)) {
      int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
      if (Resizable(w->border)) decorations |= GDK_DECOR_RESIZEH;
      if (w->form.minimiseButton) decorations |= GDK_DECOR_MINIMIZE;
      if (w->form.maximiseButton && Resizable(w->border)) decorations |= GDK_DECOR_MAXIMIZE;
      gdk_window_set_decorations(gw, static_cast<GdkWMDecoration>(decorations));
    }
  }
}

// The window manager has drawn a frame: a rectangle held across the change
// gets it now.
gboolean OnProperty(GtkWidget*, GdkEventProperty* event, gpointer data) {
  auto* w = static_cast<WindowRecord*>(data);
  if (event->atom != gdk_atom_intern_static_string("_NET_FRAME_EXTENTS")) return FALSE;
  std::optional<Extents> extents = ReadFrameExtents(event->window);
  if (!extents) return FALSE;
  if (Decorated(w->border)) w->framedExtents = *extents;
  w->extents = *extents;
  if (w->keepOuter && Mapped(w)) {
    const Rect outer = *w->keepOuter;
    w->keepOuter.reset();
    HoldOuter(w, outer, *extents);
  }
  return FALSE;
}

}  // namespace

bool Decorated(int border) { return border != 0; }
// Odd borders have a sizing frame; so has the frameless 0, for the program's own resizing.
bool Resizable(int border) { return border == 0 || border % 2 == 1; }

void SetUpFrame(WindowRecord* w) {
  const WindowForm& form = w->form;
  ApplyBorder(w);
  gtk_widget_realize(w->window);
  ApplyBorder(w);  // the window-manager functions need the realized window
  if (Decorated(w->border)) {
    if (auto extents = RequestFrameExtents(gtk_widget_get_window(w->window))) w->framedExtents = extents;
  }
  w->extents = FrameFor(w, w->border);
  w->clientWidth = std::max(form.outerWidth - w->extents.left - w->extents.right, 1);
  w->clientHeight = std::max(form.outerHeight - w->extents.top - w->extents.bottom, 1);
  SetClientSize(w, w->clientWidth, w->clientHeight);
  if (form.centred) {
    GdkDisplay* display = gtk_widget_get_display(w->window);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    MoveFrameTo(w, area.x + (area.width - form.outerWidth) / 2, area.y + (area.height - form.outerHeight) / 2);
  }
  g_signal_connect(w->window, "property-notify-event", G_CALLBACK(OnProperty), w);
}

Rect OuterRect(WindowRecord* w) {
  if (!Mapped(w) && w->hiddenOuter) return *w->hiddenOuter;
  Rect r;
  GdkWindow* gw = gtk_widget_get_window(w->window);
  int x = 0, y = 0;
  if (gw) gdk_window_get_origin(gw, &x, &y);
  r.x = x - w->extents.left;
  r.y = y - w->extents.top;
  r.width = w->clientWidth + w->extents.left + w->extents.right;
  r.height = w->clientHeight + w->extents.top + w->extents.bottom;
  return r;
}

void MoveOuter(WindowRecord* w, int x, int y) {
  if (!Mapped(w) && w->hiddenOuter) {
    w->hiddenOuter->x = x;
    w->hiddenOuter->y = y;
  }
  MoveFrameTo(w, x, y);
}

void ResizeOuter(WindowRecord* w, int width, int height) {
  if (!Mapped(w) && w->hiddenOuter) {
    w->hiddenOuter->width = width;
    w->hiddenOuter->height = height;
  }
  SetClientSize(w, width - w->extents.left - w->extents.right, height - w->extents.top - w->extents.bottom);
}

void WriteBorder(WindowRecord* w, int border) {
  border = std::clamp(border, 0, 6);
  const Rect outer = OuterRect(w);
  w->border = border;
  ApplyBorder(w);
  w->keepOuter = outer;
  if (Mapped(w)) {
    HoldOuter(w, outer, FrameFor(w, border));
  } else {
    w->extents = FrameFor(w, border);  // shown with this frame at the old outer rectangle
  }
}

void ShowWindow(WindowRecord* w) {
  if (w->hiddenOuter) {
    HoldOuter(w, *w->hiddenOuter, FrameFor(w, w->border));
    if (w->keepOuter) w->keepOuter = w->hiddenOuter;
    w->hiddenOuter.reset();
  }
  gtk_widget_show(w->window);
}

void HideWindow(WindowRecord* w) {
  if (Mapped(w)) w->hiddenOuter = OuterRect(w);
  gtk_widget_hide(w->window);
}

}  // namespace telvoro::shell
