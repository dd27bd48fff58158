// The loaded windows and their lifecycle: building a window from its form,
// the modal loop, handler dispatch, deferred destruction and the main loop.
// What a window shows is built by the parts the toolkit hands over
// (WindowParts); this file keeps the windows alive for exactly as long as they
// are loaded.

#include "shell/gtk/window/window_list.h"

#include <algorithm>
#include <utility>

#include "shell/gtk/browser/later.h"
#include "shell/gtk/layout/fixed_box.h"

namespace telvoro::shell {

namespace {

// Every record's host is the list that built it.
WindowList* ListOf(WindowRecord* w) { return static_cast<WindowList*>(w->list); }

}  // namespace

WindowRecord* WindowList::Find(const std::string& name) {
  auto it = windows_.find(name);
  return it == windows_.end() ? nullptr : it->second.get();
}

ControlRecord* WindowList::FindControl(const Ref& ref) {
  WindowRecord* w = Find(ref.window);
  if (!w) return nullptr;
  auto it = w->controls.find(ref.control);
  return it == w->controls.end() ? nullptr : &it->second;
}

void WindowList::Load(const WindowForm& form, WindowHandlers handlers, bool modal) {
  if (Find(form.name)) return;
  WindowRecord* w = Build(form, std::move(handlers));
  const std::string name = form.name;
  Dispatch(w->handlers.sizeChanged);
  w = Find(name);
  if (!w) return;
  // A modal window holds the other windows back (Enabled) until its destruction begins.
  if (modal) gtk_window_set_modal(GTK_WINDOW(w->window), TRUE);
  if (form.visible) gtk_widget_show(w->window);
  if (parts_.loaded) parts_.loaded(w);
  if (!modal) return;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  w->modalLoop = loop;
  g_main_loop_run(loop);  // until the window is destroyed
  g_main_loop_unref(loop);
}

WindowRecord* WindowList::Build(const WindowForm& form, WindowHandlers handlers) {
  auto owned = std::make_unique<WindowRecord>();
  WindowRecord* w = owned.get();
  w->list = this;
  w->form = form;
  w->handlers = std::move(handlers);
  w->caption = form.caption;
  w->border = std::clamp(form.border, 0, 6);
  w->alwaysOnTop = form.alwaysOnTop;
  windows_[form.name] = std::move(owned);

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(w->window);
  gtk_style_context_add_class(gtk_widget_get_style_context(w->window), "telvoro-window");
  gtk_window_set_title(window, form.caption.ToUtf8().c_str());
  gtk_window_set_skip_taskbar_hint(window, !form.showInTaskbar);
  gtk_window_set_keep_above(window, form.alwaysOnTop);
  gtk_window_set_deletable(window, form.closeButton);
  w->client = FixedBoxNew();
  gtk_container_add(GTK_CONTAINER(w->window), w->client);
  if (parts_.build) parts_.build(w);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(OnDelete), w);
  g_signal_connect(w->window, "configure-event", G_CALLBACK(OnConfigure), w);
  g_signal_connect(w->window, "notify::is-active", G_CALLBACK(OnActive), w);
  return w;
}

void WindowList::RequestDestruction(const std::string& name) {
  // Requests made outside every handler are carried out from the main loop,
  // all by one flush; it is queued with the first of them.
  const bool flushQueued = std::any_of(requested_.begin(), requested_.end(),
                                       [](const RequestedDestruction& r) { return r.depth == 0; });
  requested_.push_back({name, depth_});
  if (depth_ == 0 && !flushQueued) g_idle_add(FlushOutsideHandlers, this);
}

bool WindowList::Enabled(const WindowRecord* w) const {
  for (const auto& [name, other] : windows_)
    if (other.get() != w && gtk_window_get_modal(GTK_WINDOW(other->window))) return false;
  return true;
}

void WindowList::Dispatch(const std::function<void()>& handler) {
  if (!handler) return;
  auto keep = handler;  // the window may go while its handler runs
  ++depth_;
  keep();
  --depth_;
  FlushDestruction();
}

void WindowList::FlushDestruction() {
  FlushWhere([this](const RequestedDestruction& r) { return r.depth > depth_; });
}

template <typename Pred>
void WindowList::FlushWhere(const Pred& due) {
  for (;;) {
    auto it = std::find_if(requested_.begin(), requested_.end(), due);
    if (it == requested_.end()) return;
    const std::string name = it->window;
    requested_.erase(it);
    if (WindowRecord* w = Find(name)) DestroyNow(w);
  }
}

gboolean WindowList::FlushOutsideHandlers(gpointer data) {
  static_cast<WindowList*>(data)->FlushWhere([](const RequestedDestruction& r) { return r.depth == 0; });
  return G_SOURCE_REMOVE;
}

void WindowList::DestroyNow(WindowRecord* w) {
  if (w->destroying) return;
  w->destroying = true;
  // The other windows come back to life before the window's last handler runs.
  if (gtk_window_get_modal(GTK_WINDOW(w->window))) gtk_window_set_modal(GTK_WINDOW(w->window), FALSE);
  Dispatch(w->handlers.willBeDestroyed);
  const std::string name = w->form.name;
  GMainLoop* loop = w->modalLoop;
  GtkWidget* window = w->window;
  auto owned = std::move(windows_[name]);
  windows_.erase(name);
  gtk_widget_destroy(window);
  owned.reset();
  if (loop) g_main_loop_quit(loop);
  if (windows_.empty() && mainLoop_) g_main_loop_quit(mainLoop_);
}

void WindowList::Run() {
  FlushDestruction();
  if (windows_.empty()) return;
  mainLoop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(mainLoop_);
  g_main_loop_unref(mainLoop_);
  mainLoop_ = nullptr;
}

// --- the window's own events ---

gboolean WindowList::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<WindowRecord*>(data);
  if (w->busyCancelled) {
    // The handler waiting for its work gives it up and returns; the window
    // goes once it has.
    *w->busyCancelled = true;
    ListOf(w)->RequestDestruction(w->form.name);
    return TRUE;
  }
  if (ListOf(w)->Enabled(w)) ListOf(w)->DestroyNow(w);
  return TRUE;  // we destroy it ourselves, or not at all
}

gboolean WindowList::OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* w = static_cast<WindowRecord*>(data);
  if (event->width != w->clientWidth || event->height != w->clientHeight) {
    w->clientWidth = event->width;
    w->clientHeight = event->height;
    w->list->Dispatch(w->handlers.sizeChanged);
  }
  return FALSE;
}

void WindowList::OnActive(GObject* object, GParamSpec*, gpointer data) {
  auto* w = static_cast<WindowRecord*>(data);
  if (w->activated || !gtk_window_is_active(GTK_WINDOW(object))) return;
  w->activated = true;
  // From the main loop, not from inside the notification.
  Later(0, [named = WindowByName{w->list, w->form.name}] {
    if (WindowRecord* alive = named.Find()) named.list->Dispatch(alive->handlers.firstActivated);
  });
}

}  // namespace telvoro::shell
