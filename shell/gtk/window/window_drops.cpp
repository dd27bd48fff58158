#include "shell/gtk/window/window_drops.h"

#include <cstring>
#include <string>
#include <utility>

#include "shell/gtk/browser/later.h"

namespace telvoro::shell {
namespace {

enum Target : guint { kUriList, kText };

// Far beyond any link; a bigger payload is not read at all.
constexpr gint kLargestPayload = 1 << 20;

struct Drop {
  WindowByName window;
  DropKind kind;
  std::string payload;
};

void DeliverDrop(const Drop& drop) {
  if (WindowRecord* w = drop.window.Find(); w && !w->destroying && w->handlers.dropped) {
    std::function<void()> call = [handler = w->handlers.dropped, &drop] { handler(drop.kind, drop.payload); };
    w->list->Dispatch(call);
  }
}

void OnDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint info, guint,
                    gpointer user) {
  auto* w = static_cast<WindowRecord*>(user);
  const gint length = gtk_selection_data_get_length(data);
  const guchar* raw = gtk_selection_data_get_data(data);
  if (!raw || length <= 0 || length > kLargestPayload || !w->list->Enabled(w)) return;
  std::string payload(reinterpret_cast<const char*>(raw), static_cast<std::size_t>(length));
  DropKind kind = DropKind::UriList;
  if (info == kText) {
    kind = DropKind::Text;
    // GTK's conversion to UTF-8 stops at a zero byte; such a payload goes on
    // as it came, for the rules to refuse.
    const std::size_t end = payload.find_last_not_of('\0');
    if (end != std::string::npos && std::memchr(payload.data(), 0, end + 1) == nullptr) {
      guchar* text = gtk_selection_data_get_text(data);
      if (!text) return;
      payload = reinterpret_cast<const char*>(text);
      g_free(text);
    }
  }
  // From the main loop: a play waits in a loop of its own, and the source
  // waits for the drop's end meanwhile.
  Later(0, [drop = Drop{{w->list, w->form.name}, kind, std::move(payload)}] { DeliverDrop(drop); });
}

void Unset(GtkWidget* widget, gpointer = nullptr) { gtk_drag_dest_unset(widget); }

}  // namespace

void TakeDrops(WindowRecord* w) {
  if (!w->handlers.dropped) return;
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  // A link's own form first: a browser offers it beside the link as text.
  gtk_target_list_add_uri_targets(targets, kUriList);
  gtk_target_list_add_text_targets(targets, kText);
  gtk_drag_dest_set(w->window, GTK_DEST_DEFAULT_ALL, nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  gtk_drag_dest_set_target_list(w->window, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(w->window, "drag-data-received", G_CALLBACK(OnDataReceived), w);
  for (auto& [name, c] : w->controls) PassDropsToWindow(c);
}

void PassDropsToWindow(ControlRecord& c) {
  if (!c.inner || !c.window || !c.window->handlers.dropped) return;
  switch (c.form.kind) {
    case ControlKind::EditBox: Unset(c.inner); break;
    case ControlKind::WebBrowser:
      // The control holds its views in a container and adds more in time.
      gtk_container_foreach(GTK_CONTAINER(c.inner), Unset, nullptr);
      g_signal_connect_after(c.inner, "add", G_CALLBACK(+[](GtkContainer*, GtkWidget* view, gpointer) { Unset(view); }),
                             nullptr);
      break;
    default: break;
  }
}

}  // namespace telvoro::shell
