#pragma once
// The hotkey source on this desktop: X11 grabs, and on a Wayland session the
// org.freedesktop.portal.GlobalShortcuts portal on the session bus, reached
// asynchronously so that start-up never waits for it or for the user's answer
// in its dialog.

#include <gtk/gtk.h>

#include <functional>

#include "shell/gtk/window/application_id.h"

namespace telvoro::shell {

// True on a Wayland session, where we run through XWayland.
bool WaylandSession();

// Lives as long as the process, as the grabs do.
class DesktopHotkeys {
 public:
  static DesktopHotkeys& Get();
  // A key of ours (a Windows virtual-key code); owner is the window the portal's
  // dialog sits over. A non-zero id, or 0 when the key cannot be had.
  int Register(GtkWidget* owner, int virtualKey, std::function<void()> onPress);

  struct Impl;

 private:
  DesktopHotkeys();
  Impl* impl_;
};

}  // namespace telvoro::shell
