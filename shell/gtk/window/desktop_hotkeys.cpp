// The hotkey source's desktop: X11 grabs through X11Hotkeys, and the
// GlobalShortcuts portal through GDBus. Every portal call is asynchronous and
// follows the portal's Request convention: the Response signal's path is
// predicted from the handle_token and our unique name, and subscribed to
// before the call, so that a Response sent before the method's reply is not
// lost. The portal's service may end and come back at any time: each try
// of the source has its own number, and an answer of an earlier one is
// dropped.

#include "shell/gtk/window/desktop_hotkeys.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/hotkeys/hotkey_source.h"
#include "shell/gtk/window/x11_hotkeys.h"

namespace telvoro::shell {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// A portal Request: the Response signal on its path, then `done` once, with
// the results on success (response 0) and nullopt on anything else.
struct Request {
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  std::string path;
  std::function<void(GVariant* results)> done;  // results null: failed
  bool finished = false;
  bool replied = false;  // the method's reply is in; with finished, nothing refers to it any more

  void Finish(GVariant* results) {
    if (finished) return;
    finished = true;
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    subscription = 0;
    auto call = std::move(done);
    call(results);
  }
};

// The ids of an a(sa{sv}) list of shortcuts.
std::vector<std::string> IdsOf(GVariant* shortcuts) {
  std::vector<std::string> ids;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const char* id = nullptr;
  GVariant* properties = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
    ids.emplace_back(id);
    g_variant_unref(properties);
  }
  return ids;
}

std::vector<std::string> ShortcutIds(GVariant* results) {
  if (!results) return {};
  GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (!shortcuts) return {};
  std::vector<std::string> ids = IdsOf(shortcuts);
  g_variant_unref(shortcuts);
  return ids;
}

}  // namespace

bool WaylandSession() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::string(type) == "wayland");
}

struct DesktopHotkeys::Impl final : HotkeySource::Desktop {
  X11Hotkeys x11;
  std::map<int, int> grabIds;  // virtual key -> X11Hotkeys id
  HotkeySource source{*this, WaylandSession()};
  GtkWidget* owner = nullptr;

  GDBusConnection* bus = nullptr;
  bool connecting = false;
  std::string sender;  // our unique name as the portal writes it in paths
  unsigned lastToken = 0;
  guint activated = 0, changed = 0, sessionClosed = 0, watch = 0;
  // Whether a service owns the portal's name, as far as the watch has said.
  enum class OnBus { Unknown, Present, Absent } portalOnBus = OnBus::Unknown;
  // The source's current try at the portal; answers of an older one are dropped.
  unsigned attempt = 0;

  bool Grab(int virtualKey) override {
    const int id = x11.Grab(virtualKey, [this, virtualKey](int) { source.GrabPressed(virtualKey); });
    if (id) grabIds[virtualKey] = id;
    return id != 0;
  }

  void Release(int virtualKey) override {
    auto it = grabIds.find(virtualKey);
    if (it == grabIds.end()) return;
    x11.Release(it->second);
    grabIds.erase(it);
  }

  void OpenPortal() override {
    ++attempt;
    if (bus) return RegisterApplication();
    if (connecting) return;
    connecting = true;
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          GError* error = nullptr;
          self->bus = g_bus_get_finish(result, &error);
          if (!self->bus) {
            g_error_free(error);
            self->source.PortalOpened(std::nullopt);
            return;
          }
          self->Connected();
        },
        this);
  }

  void Connected() {
    // ":1.42" is written "1_42" in the portal's request and session paths.
    sender = g_dbus_connection_get_unique_name(bus);
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
      if (c == '.') c = '_';
    activated = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kShortcuts, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
          const char* session = nullptr;
          const char* id = nullptr;
          g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
          static_cast<Impl*>(data)->source.Activated(session, id);
        },
        this, nullptr);
    changed = g_dbus_connection_signal_subscribe(
        bus, kPortalName, kShortcuts, "ShortcutsChanged", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
          if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
          const char* session = nullptr;
          GVariant* shortcuts = nullptr;
          g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
          const std::vector<std::string> ids = IdsOf(shortcuts);
          g_variant_unref(shortcuts);
          static_cast<Impl*>(data)->source.ShortcutsChanged(session, ids);
        },
        this, nullptr);
    WatchPortal();
    RegisterApplication();
  }

  void RegisterApplication() {
    // Desktop portals that know host applications only by the desktop entry
    // they launched from learn ours here; this must come before any other
    // portal call. Older portals have no such method, and that is fine.
    g_dbus_connection_call(
        bus, kPortalName, kPortalPath, "org.freedesktop.host.portal.Registry", "Register",
        g_variant_new("(sa{sv})", kApplicationId, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(object), result, nullptr);
          if (reply) g_variant_unref(reply);
          if (answer->Current()) answer->self->ReadVersion();
          delete answer;
        },
        new Answer{this, attempt});
  }

  // An asynchronous call's tie to the try that made it.
  struct Answer {
    Impl* self;
    unsigned attempt;
    bool Current() const { return attempt == self->attempt; }
  };

  void ReadVersion() {
    g_dbus_connection_call(
        bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kShortcuts, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          Impl* self = answer->self;
          const bool current = answer->Current();
          delete answer;
          std::optional<unsigned> version;
          if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(object), result, nullptr)) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
            g_variant_unref(value);
            g_variant_unref(reply);
          }
          if (current) self->source.PortalOpened(version);
        },
        new Answer{this, attempt});
  }

  // The portal's service ending takes our session and shortcuts with it; a
  // service that takes the name afterwards (or at all, when there was none at
  // first) is a new portal to ask. The watch's first word only says how
  // things stand.
  void WatchPortal() {
    watch = g_bus_watch_name_on_connection(
        bus, kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          const OnBus was = std::exchange(self->portalOnBus, OnBus::Present);
          if (was == OnBus::Absent) self->source.PortalAppeared();
        },
        [](GDBusConnection*, const char*, gpointer data) {
          auto* self = static_cast<Impl*>(data);
          const OnBus was = std::exchange(self->portalOnBus, OnBus::Absent);
          if (was == OnBus::Present) self->source.PortalGone();
        },
        this, nullptr);
  }

  std::string NewToken() { return "telvoro" + std::to_string(++lastToken); }

  // Calls a portal method whose last argument is its options, with
  // handle_token added there.
  void Call(const char* method, GVariantBuilder* arguments, GVariantBuilder* options,
            std::function<void(GVariant* results)> done) {
    const std::string token = NewToken();
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add_value(arguments, g_variant_builder_end(options));
    g_variant_builder_unref(options);
    GVariant* parameters = g_variant_builder_end(arguments);
    g_variant_builder_unref(arguments);

    auto current = [this, attempt = attempt, done = std::move(done)](GVariant* results) {
      if (attempt == this->attempt) done(results);
    };
    auto* request = new Request{bus, 0, std::string(kPortalPath) + "/request/" + sender + "/" + token, std::move(current)};
    Subscribe(request);
    g_dbus_connection_call(
        bus, kPortalName, kPortalPath, kShortcuts, method, parameters, G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
          auto* pending = static_cast<Request*>(data);
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(object), result, nullptr);
          pending->replied = true;
          if (!reply) {
            pending->Finish(nullptr);
          } else {
            const char* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            // A portal older than the convention picks its own path.
            if (!pending->finished && pending->path != handle) {
              g_dbus_connection_signal_unsubscribe(pending->bus, pending->subscription);
              pending->path = handle;
              Subscribe(pending);
            }
            g_variant_unref(reply);
          }
          if (pending->finished) delete pending;
        },
        request);
  }

  static void Subscribe(Request* request) {
    request->subscription = g_dbus_connection_signal_subscribe(
        request->bus, kPortalName, "org.freedesktop.portal.Request", "Response", request->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
          auto* pending = static_cast<Request*>(data);
          if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
            guint32 response = 2;
            GVariant* results = nullptr;
            g_variant_get(parameters, "(u@a{sv})", &response, &results);
            // 1: the user declined; 2: the desktop gave up.
            pending->Finish(response == 0 ? results : nullptr);
            g_variant_unref(results);
          } else {
            pending->Finish(nullptr);
          }
          if (pending->replied) delete pending;
        },
        request, nullptr);
  }

  void CreateSession() override {
    GVariantBuilder* arguments = g_variant_builder_new(G_VARIANT_TYPE_TUPLE);
    GVariantBuilder* options = g_variant_builder_new(G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(options, "{sv}", "session_handle_token", g_variant_new_string(NewToken().c_str()));
    Call("CreateSession", arguments, options, [this](GVariant* results) {
      std::optional<std::string> session;
      const char* handle = nullptr;
      // A string by the interface's description; some portals send a path.
      if (results && (g_variant_lookup(results, "session_handle", "&s", &handle) ||
                      g_variant_lookup(results, "session_handle", "&o", &handle)))
        session = handle;
      if (session && g_variant_is_object_path(session->c_str())) WatchSession(*session);
      source.SessionCreated(std::move(session));
    });
  }

  // Only the newest session's end counts.
  void WatchSession(const std::string& session) {
    if (sessionClosed) g_dbus_connection_signal_unsubscribe(bus, sessionClosed);
    sessionClosed = g_dbus_connection_signal_subscribe(
        bus, kPortalName, "org.freedesktop.portal.Session", "Closed", session.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
          static_cast<Impl*>(data)->source.PortalGone();
        },
        this, nullptr);
  }

  void ListShortcuts(const std::string& session) override {
    if (!g_variant_is_object_path(session.c_str())) return source.Listed(std::nullopt);
    GVariantBuilder* arguments = g_variant_builder_new(G_VARIANT_TYPE_TUPLE);
    g_variant_builder_add(arguments, "o", session.c_str());
    Call("ListShortcuts", arguments, g_variant_builder_new(G_VARIANT_TYPE_VARDICT), [this](GVariant* results) {
      if (!results) return source.Listed(std::nullopt);
      source.Listed(ShortcutIds(results));
    });
  }

  void BindShortcuts(const std::string& session, const std::vector<HotkeySource::Shortcut>& shortcuts) override {
    if (!g_variant_is_object_path(session.c_str())) return source.Bound(std::nullopt);
    GVariantBuilder* arguments = g_variant_builder_new(G_VARIANT_TYPE_TUPLE);
    g_variant_builder_add(arguments, "o", session.c_str());
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& shortcut : shortcuts) {
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
      g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(shortcut.trigger.c_str()));
      g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &properties);
    }
    g_variant_builder_add_value(arguments, g_variant_builder_end(&list));
    g_variant_builder_add(arguments, "s", ParentWindow().c_str());
    Call("BindShortcuts", arguments, g_variant_builder_new(G_VARIANT_TYPE_VARDICT), [this](GVariant* results) {
      if (!results) return source.Bound(std::nullopt);
      source.Bound(ShortcutIds(results));
    });
  }

  // The desktop's dialog sits over our window.
  std::string ParentWindow() const {
    if (!owner) return "";
    GdkWindow* window = gtk_widget_get_window(owner);
    if (!window || !GDK_IS_X11_WINDOW(window)) return "";
    char text[32];
    std::snprintf(text, sizeof text, "x11:%lx", static_cast<unsigned long>(gdk_x11_window_get_xid(window)));
    return text;
  }
};

DesktopHotkeys::DesktopHotkeys() : impl_(new Impl) {}

DesktopHotkeys& DesktopHotkeys::Get() {
  // Signal subscriptions and pending calls hold it to the end of the process.
  static DesktopHotkeys* hotkeys = new DesktopHotkeys;
  return *hotkeys;
}

int DesktopHotkeys::Register(GtkWidget* owner, int virtualKey, std::function<void()> onPress) {
  if (!impl_->owner && owner) impl_->owner = owner;
  return impl_->source.Register(virtualKey, std::move(onPress));
}

}  // namespace telvoro::shell
