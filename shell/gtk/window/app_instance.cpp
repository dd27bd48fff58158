// The program's single instance through GApplication's own protocol: the
// first start owns the bus name; a later one finds it taken, and activates
// the first (no address) or its "play-address" action (an address), with the
// startup-notification id of its launch, which GtkApplication hands on to the
// window that comes forward.

#include "shell/gtk/window/app_instance.h"

#include <cstdio>
#include <utility>

#include "shell/gtk/browser/later.h"

namespace telvoro::shell {
namespace {

constexpr char kPlayAction[] = "play-address";

using Heard = std::function<void(const std::string& address)>;

// Out of the signal: a play waits in a loop of its own.
void Queue(Heard* heard, std::string address) {
  Later(0, [heard, address = std::move(address)] { (*heard)(address); });
}

void OnActivate(GApplication*, gpointer data) { Queue(static_cast<Heard*>(data), {}); }

void OnPlayAddress(GSimpleAction*, GVariant* parameter, gpointer data) {
  if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
  Queue(static_cast<Heard*>(data), g_variant_get_string(parameter, nullptr));
}

}  // namespace

GtkApplication* ClaimInstance(const std::string& address, bool* handedOver) {
  *handedOver = false;
  // GtkApplication opens the display as it registers the first instance;
  // frames, hotkeys and window placement speak X11 (XWayland on Wayland).
  gdk_set_allowed_backends("x11");
  GtkApplication* app = gtk_application_new(kApplicationId, static_cast<GApplicationFlags>(0));
  GSimpleAction* play = g_simple_action_new(kPlayAction, G_VARIANT_TYPE_STRING);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(play));
  g_object_unref(play);

  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
    // A bus that answers wrongly: this start runs alone, as without a bus.
    std::fprintf(stderr, "telvoro: running alone: %s\n", error ? error->message : "no session bus");
    g_clear_error(&error);
    return app;
  }
  if (!g_application_get_is_remote(G_APPLICATION(app))) return app;

  if (address.empty()) {
    g_application_activate(G_APPLICATION(app));
  } else {
    g_action_group_activate_action(G_ACTION_GROUP(app), kPlayAction, g_variant_new_string(address.c_str()));
  }
  // The calls expect no answer: out of this process before it ends is enough.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app)))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(app);
  *handedOver = true;
  return nullptr;
}

void ListenForLaterStarts(GtkApplication* app, std::function<void(const std::string& address)> heard) {
  // For as long as the process runs, as the application is.
  auto* kept = new Heard(std::move(heard));
  g_signal_connect(app, "activate", G_CALLBACK(OnActivate), kept);
  GAction* play = g_action_map_lookup_action(G_ACTION_MAP(app), kPlayAction);
  if (play) g_signal_connect(play, "activate", G_CALLBACK(OnPlayAddress), kept);
}

}  // namespace telvoro::shell
