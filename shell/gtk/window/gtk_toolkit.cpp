// GtkToolkit: the toolkit interface's entry points. Each finds the window or
// control a call names and hands the work to the part that does it: the
// loaded windows (window_list), frame and outer rectangle (window_frame),
// controls (form_controls), browser loads (browser_load_order), message boxes
// (message_box), hotkeys (desktop_hotkeys) and the services that need no window.

#include "shell/gtk/window/gtk_toolkit.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/window/app_instance.h"
#include "shell/gtk/window/browser_load_order.h"
#include "shell/gtk/window/busy_work.h"
#include "shell/data/data_dirs.h"
#include "shell/gtk/window/desktop_hotkeys.h"
#include "shell/gtk/window/form_controls.h"
#include "shell/gtk/window/gtk_locale.h"
#include "shell/gtk/window/message_box.h"
#include "shell/gtk/window/window_frame.h"
#include "shell/gtk/window/window_drops.h"
#include "shell/gtk/window/window_list.h"
#include "shell/services/services.h"

namespace telvoro::shell {

namespace {

// What a window shows: its controls, then its frame around them; and the
// links it takes when dropped on it.
void BuildWindow(WindowRecord* w) {
  BuildControls(w);
  SetUpFrame(w);
  TakeDrops(w);
}

}  // namespace

struct GtkToolkit::Impl {
  WindowList windows{WindowParts{BuildWindow, LoadFormAddressesOnceShown}};
};

GtkToolkit::GtkToolkit(int* argc, char*** argv, GtkApplication* app) : impl_(std::make_unique<Impl>()) {
  g_set_prgname("telvoro");
  // Frames, hotkeys and window placement speak X11; on a Wayland desktop the
  // program runs through XWayland.
  gdk_set_allowed_backends("x11");
  TakeTheLocale();
  gtk_init(argc, argv);
  g_set_application_name("Telvoro");
  const std::string icon = FindDataFile("telvoro.png");
  if (!icon.empty()) gtk_window_set_default_icon_from_file(icon.c_str(), nullptr);
  InstallControlStyle();
  if (!app) return;
  ListenForLaterStarts(app, [windows = &impl_->windows](const std::string& address) {
    std::vector<std::string> names;
    for (const auto& [name, w] : windows->All())
      if (w->handlers.startedAgain) names.push_back(name);
    // A handler may destroy windows, or wait while others are loaded.
    for (const std::string& name : names) {
      WindowRecord* w = windows->Find(name);
      if (!w || w->destroying) continue;
      std::function<void()> call = [handler = w->handlers.startedAgain, address] { handler(address); };
      windows->Dispatch(call);
    }
  });
}

GtkToolkit::~GtkToolkit() = default;

void GtkToolkit::LoadWindow(const WindowForm& form, WindowHandlers handlers, bool modal) {
  impl_->windows.Load(form, std::move(handlers), modal);
}

void GtkToolkit::DestroyWindow(const std::string& window) { impl_->windows.RequestDestruction(window); }

int GtkToolkit::ReadInt(const Ref& ref, IntProperty property) {
  WindowRecord* w = impl_->windows.Find(ref.window);
  if (!w) return 0;
  if (ref.control.empty()) {
    switch (property) {
      case IntProperty::Left: return OuterRect(w).x;
      case IntProperty::Top: return OuterRect(w).y;
      case IntProperty::Width: return OuterRect(w).width;
      case IntProperty::Height: return OuterRect(w).height;
      case IntProperty::ClientWidth: return w->clientWidth;
      case IntProperty::ClientHeight: return w->clientHeight;
      case IntProperty::Visible: return gtk_widget_get_visible(w->window) ? 1 : 0;
      case IntProperty::Border: return w->border;
      case IntProperty::AlwaysOnTop: return w->alwaysOnTop ? 1 : 0;
    }
    return 0;
  }
  ControlRecord* c = impl_->windows.FindControl(ref);
  if (!c) return 0;
  switch (property) {
    case IntProperty::Left: return c->left;
    case IntProperty::Top: return c->top;
    case IntProperty::Width: return c->width;
    case IntProperty::Height: return c->height;
    case IntProperty::Visible: return ControlVisible(*c) ? 1 : 0;
    default: return 0;
  }
}

void GtkToolkit::WriteInt(const Ref& ref, IntProperty property, int value) {
  WindowRecord* w = impl_->windows.Find(ref.window);
  if (!w) return;
  if (ref.control.empty()) {
    switch (property) {
      case IntProperty::Left:
      case IntProperty::Top: {
        Rect r = OuterRect(w);
        (property == IntProperty::Left ? r.x : r.y) = value;
        MoveOuter(w, r.x, r.y);
        break;
      }
      case IntProperty::Width:
      case IntProperty::Height: {
        Rect r = OuterRect(w);
        (property == IntProperty::Width ? r.width : r.height) = std::max(value, 0);
        ResizeOuter(w, r.width, r.height);
        break;
      }
      case IntProperty::Visible:
        if (value & 1) {
          ShowWindow(w);
        } else {
          HideWindow(w);
        }
        break;
      case IntProperty::Border: WriteBorder(w, value); break;
      case IntProperty::AlwaysOnTop:
        w->alwaysOnTop = (value & 1) != 0;
        gtk_window_set_keep_above(GTK_WINDOW(w->window), w->alwaysOnTop);
        break;
      case IntProperty::ClientWidth:
      case IntProperty::ClientHeight: break;  // read only
    }
    return;
  }
  ControlRecord* c = impl_->windows.FindControl(ref);
  if (!c) return;
  switch (property) {
    case IntProperty::Left: c->left = value; break;
    case IntProperty::Top: c->top = value; break;
    case IntProperty::Width: c->width = std::max(value, 0); break;
    case IntProperty::Height: c->height = std::max(value, 0); break;
    case IntProperty::Visible: ShowControl(*c, (value & 1) != 0); return;
    default: return;
  }
  MoveControl(*c);
}

Text GtkToolkit::ReadText(const Ref& ref, TextProperty property) {
  WindowRecord* w = impl_->windows.Find(ref.window);
  if (!w) return {};
  if (ref.control.empty()) return property == TextProperty::Address ? Text() : w->caption;
  ControlRecord* c = impl_->windows.FindControl(ref);
  if (!c) return {};
  if (property == TextProperty::Address) return c->address;
  return ReadControlText(*c);
}

void GtkToolkit::WriteText(const Ref& ref, TextProperty property, const Text& value) {
  WindowRecord* w = impl_->windows.Find(ref.window);
  if (!w) return;
  if (ref.control.empty()) {
    if (property == TextProperty::Address) return;
    w->caption = value;
    gtk_window_set_title(GTK_WINDOW(w->window), value.ToUtf8().c_str());
    return;
  }
  ControlRecord* c = impl_->windows.FindControl(ref);
  if (!c) return;
  if (property == TextProperty::Address) {
    if (c->form.kind != ControlKind::WebBrowser) return;
    EnsureBrowser(*c);
    WriteAddress(*c, value);
    return;
  }
  WriteControlText(*c, value);
}

void GtkToolkit::ShowPageFailure(const Ref& ref, const PageFailure& failure) {
  ControlRecord* c = impl_->windows.FindControl(ref);
  if (!c || c->form.kind != ControlKind::WebBrowser) return;
  EnsureBrowser(*c);
  WriteFailure(*c, failure);
}

NativeHandle GtkToolkit::Handle(const Ref& ref) {
  WindowRecord* w = impl_->windows.Find(ref.window);
  if (!w) return 0;
  if (ref.control.empty()) return reinterpret_cast<NativeHandle>(w->window);
  ControlRecord* c = impl_->windows.FindControl(ref);
  return c ? reinterpret_cast<NativeHandle>(c->box) : 0;
}

void GtkToolkit::BringForward(const std::string& window) {
  WindowRecord* w = impl_->windows.Find(window);
  if (!w || !gtk_widget_get_visible(w->window)) return;
  GdkWindow* shown = gtk_widget_get_window(w->window);
  // The user asked for it by starting the program again, perhaps from a
  // terminal that gave no launch time: the server's time now passes the window
  // manager's focus-stealing check, as the time of a click in the window would.
  guint32 time = GDK_CURRENT_TIME;
  if (shown && GDK_IS_X11_WINDOW(shown)) time = gdk_x11_get_server_time(shown);
  gtk_window_present_with_time(GTK_WINDOW(w->window), time);
}

int GtkToolkit::MessageBox(const Text& text, int style, const Text& title) {
  return RunMessageBox(text, style, title);
}

void GtkToolkit::OpenAddress(const Text& address) {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  // The outcome is not looked at: nothing handling the address is not our concern.
  g_app_info_launch_default_for_uri(address.ToUtf8().c_str(), G_APP_LAUNCH_CONTEXT(context), &error);
  if (error) g_error_free(error);
  g_object_unref(context);
}

int GtkToolkit::RegisterHotkey(NativeHandle owner, NativeHandle sink, int, int virtualKey) {
  // The sink is a control; its feedback event hears each press, whether an
  // X11 grab or the desktop's portal saw it.
  WindowList* windows = &impl_->windows;
  GtkWidget* ownerWindow = nullptr;
  for (const auto& [name, w] : windows->All())
    if (reinterpret_cast<NativeHandle>(w->window) == owner) ownerWindow = w->window;
  for (const auto& [name, w] : windows->All()) {
    for (const auto& [controlName, c] : w->controls) {
      if (reinterpret_cast<NativeHandle>(c.box) != sink) continue;
      // The id is known once the registration returns; presses come later.
      auto id = std::make_shared<int>(0);
      *id = DesktopHotkeys::Get().Register(ownerWindow, virtualKey, [windows, window = name, control = controlName, id] {
        WindowRecord* target = windows->Find(window);
        if (!target) return;
        auto it = target->handlers.feedback.find(control);
        if (it == target->handlers.feedback.end()) return;
        std::function<void()> call = [handler = it->second, id = *id] { handler(id, 0); };
        windows->Dispatch(call);
      });
      return *id;
    }
  }
  return 0;
}

bool GtkToolkit::IsOnline() { return CheckOnline(); }

Bytes GtkToolkit::DownloadPage(const Text& address) { return DownloadWholePage(address); }

Bytes GtkToolkit::ConvertEncoding(const Bytes& input, const Text& from, const Text& to) {
  return ConvertEncodingStrict(input, from, to);
}

void GtkToolkit::EndProgram(int exitCode) {
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

bool GtkToolkit::RunWhileBusy(const std::string& window,
                              std::function<void(const std::atomic<bool>& cancelled)> work) {
  WindowRecord* w = impl_->windows.Find(window);
  // One wait at a time: a window already waiting takes no second command.
  if (w && w->busyCancelled) return false;
  if (!w) {
    // No window to keep alive: the work runs here.
    std::atomic<bool> cancelled{false};
    work(cancelled);
    return true;
  }
  return shell::RunWhileBusy(w, work);
}

int GtkToolkit::Run() {
  impl_->windows.Run();
  return 0;
}

}  // namespace telvoro::shell
