// The order in which a window's browser controls load: form addresses once
// the window is shown (or drawn, for one loaded hidden), and every view after
// the window's first view has settled its first load.

#include "shell/gtk/window/browser_load_order.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/browser/browser_control.h"
#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/web_view.h"
#include "shell/gtk/browser/webkit_workarounds.h"

namespace telvoro::shell {
namespace {

void LoadAddress(WindowRecord* w, ControlRecord& c) {
  if (!c.inner) return;
  if (c.inner != w->firstBrowser && w->firstBrowser && !w->firstBrowserSettled) {
    // The first view's form address goes first, even before its window is drawn.
    for (auto& [name, other] : w->controls) {
      if (other.inner == w->firstBrowser && std::erase(w->pendingLoads, name)) LoadAddress(w, other);
    }
    // A view with an address has had a load started in it.
    const char* firstAddress = webkit_web_view_get_uri(BrowserControlView(w->firstBrowser));
    if (firstAddress && *firstAddress) {
      if (std::find(w->waitingLoads.begin(), w->waitingLoads.end(), c.form.name) == w->waitingLoads.end())
        w->waitingLoads.push_back(c.form.name);
      return;
    }
  }
  LoadInBrowserControl(c.inner, c.address.ToUtf8().c_str());
}

// Loads the named controls of w that are still there.
void LoadAddresses(WindowRecord* w, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto it = w->controls.find(name);
    if (it != w->controls.end()) LoadAddress(w, it->second);
  }
}

// Starting the first load starts the web process, which takes a few hundred
// milliseconds to come up and holds up the main loop for some tens of them:
// it begins as soon as the window has asked to be shown, and the window is
// mapped and drawn while the web process comes up.
void StartPendingLoads(const WindowByName& named) {
  if (WindowRecord* w = named.Find()) {
    if (w->firstDrawHandler) {
      g_signal_handler_disconnect(w->window, w->firstDrawHandler);
      w->firstDrawHandler = 0;
    }
    const std::vector<std::string> names = std::move(w->pendingLoads);
    w->pendingLoads.clear();
    LoadAddresses(w, names);
  }
}

void StartPendingLoadsLater(WindowRecord* w, guint milliseconds, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  Later(milliseconds, [named = WindowByName{w->list, w->form.name}] { StartPendingLoads(named); }, priority);
}

gboolean OnFirstDraw(GtkWidget*, cairo_t*, gpointer data) {
  auto* w = static_cast<WindowRecord*>(data);
  g_signal_handler_disconnect(w->window, w->firstDrawHandler);
  w->firstDrawHandler = 0;
  StartPendingLoadsLater(w, 0, G_PRIORITY_LOW);
  return FALSE;
}

void FirstBrowserSettled(WebKitWebView* view, gpointer data) {
  WindowRecord* w = static_cast<WindowByName*>(data)->Find();
  if (!w || w->firstBrowserSettled || gtk_widget_get_parent(GTK_WIDGET(view)) != w->firstBrowser) return;
  w->firstBrowserSettled = true;
  const std::vector<std::string> names = std::move(w->waitingLoads);
  w->waitingLoads.clear();
  LoadAddresses(w, names);
}

void OnFirstBrowserLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) FirstBrowserSettled(view, data);
}

gboolean OnFirstBrowserLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  // A load that gave way to another has settled nothing yet: that other load will.
  if (!LoadWasReplaced(error)) FirstBrowserSettled(view, data);
  return FALSE;
}

}  // namespace

// The browser controls of one window share the web process of its first
// view. WebKit can stall for good when another view starts a load before
// the first view's own first load has settled which process it uses: the
// first view's load then never leaves this process, and the player stays
// blank. So the first view loads first, and the others wait until it has
// committed a page or failed.
GtkWidget* NewBrowserControl(WindowRecord* w) {
  GtkWidget* control = CreateBrowserControl(w->firstBrowser);
  if (w->firstBrowser) return control;
  w->firstBrowser = control;
  WebKitWebView* view = BrowserControlView(control);
  // Each handler owns its name of the window, and drops it with the view.
  const auto drop = [](gpointer data, GClosure*) { delete static_cast<WindowByName*>(data); };
  g_signal_connect_data(view, "load-changed", G_CALLBACK(OnFirstBrowserLoadChanged),
                        new WindowByName{w->list, w->form.name}, drop, GConnectFlags(0));
  g_signal_connect_data(view, "load-failed", G_CALLBACK(OnFirstBrowserLoadFailed),
                        new WindowByName{w->list, w->form.name}, drop, GConnectFlags(0));
  return control;
}

void QueueFormAddress(WindowRecord* w, ControlRecord& c) {
  c.address = c.form.text;
  w->pendingLoads.push_back(c.form.name);
}

void LoadFormAddressesOnceShown(WindowRecord* w) {
  if (w->pendingLoads.empty()) return;
  if (gtk_widget_get_visible(w->window)) {
    // The window's map request goes out first: the window manager maps it
    // while the web process starts.
    gdk_display_flush(gtk_widget_get_display(w->window));
    StartPendingLoads(WindowByName{w->list, w->form.name});
    return;
  }
  w->firstDrawHandler = g_signal_connect_after(w->window, "draw", G_CALLBACK(OnFirstDraw), w);
  // Hidden at load: once shown and drawn, or after a second all the same.
  StartPendingLoadsLater(w, workarounds::kHiddenWindowLoadMilliseconds);
}

void WriteAddress(ControlRecord& c, const Text& address) {
  WindowRecord* w = c.window;
  c.address = address;
  // A newer address than the form's: the form's is not loaded any more.
  std::erase(w->pendingLoads, c.form.name);
  LoadAddress(w, c);
}

void WriteFailure(ControlRecord& c, const PageFailure& failure) {
  NeverCame why = NeverCame::kOther;
  switch (failure.kind) {
    case PageFailureKind::NoSuchHost: why = NeverCame::kNoSuchHost; break;
    case PageFailureKind::Refused: why = NeverCame::kRefused; break;
    case PageFailureKind::TimedOut: why = NeverCame::kTimedOut; break;
    case PageFailureKind::Insecure: why = NeverCame::kInsecure; break;
    case PageFailureKind::HttpStatus: why = NeverCame::kHttpStatus; break;
    case PageFailureKind::Other: break;
  }
  c.address = Text::FromUtf8(failure.address);
  std::erase(c.window->pendingLoads, c.form.name);
  std::erase(c.window->waitingLoads, c.form.name);
  if (c.inner) ShowFailureInBrowserControl(c.inner, why, failure.address, failure.httpStatus, failure.detail);
}

}  // namespace telvoro::shell
