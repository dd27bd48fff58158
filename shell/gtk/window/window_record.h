#pragma once
// The records of a loaded window and of its controls: what each part of the
// GTK toolkit reads and writes. Kept apart so that every part sees the records
// without seeing the other parts.

#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/toolkit/toolkit.h"

namespace telvoro::shell {

struct WindowRecord;

// What the parts of a window ask of the list of loaded windows that holds it
// (window_list.h), so that they need not know the list itself.
class WindowHost {
 public:
  virtual WindowRecord* Find(const std::string& name) = 0;
  // False while another window is modal: then it takes neither a close nor a drag.
  virtual bool Enabled(const WindowRecord* w) const = 0;
  // While a handler's work runs off this thread (busy_work.cpp), the windows
  // take no commands: presses and keys that would run a handler are dropped.
  virtual void BeginBusy() = 0;
  virtual void EndBusy() = 0;
  virtual bool Busy() const = 0;
  // Runs one of the program's handlers. Destructions that it requested are
  // carried out once it has returned.
  virtual void Dispatch(const std::function<void()>& handler) = 0;

 protected:
  ~WindowHost() = default;
};

// A window named for a callback that comes later, when it may have been destroyed.
struct WindowByName {
  WindowHost* list;
  std::string name;
  WindowRecord* Find() const { return list->Find(name); }
};

// The window manager's frame around a client area, in pixels on each side.
struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// A window's outer rectangle on the screen, frame included.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ControlRecord {
  WindowRecord* window = nullptr;
  ControlForm form;
  GtkWidget* box = nullptr;        // the control's own clip box, put into its container; shown while the control is
  GtkWidget* container = nullptr;  // the box of its container (the window's client box or a control's box)
  GtkWidget* inner = nullptr;      // entry, label, button, web view or picture; none for a group box
  int left = 0, top = 0, width = 0, height = 0;
  Text address;  // web-browser control: the address last written
};

struct WindowRecord {
  WindowHost* list = nullptr;  // the loaded windows, this one among them
  WindowForm form;
  WindowHandlers handlers;
  GtkWidget* window = nullptr;  // shown while the window is; modal while it holds the other windows back
  GtkWidget* client = nullptr;  // the client area: a fixed box that fills the window
  std::map<std::string, ControlRecord> controls;
  Text caption;
  int border = 1;
  bool alwaysOnTop = false;
  bool activated = false;       // it has been active once
  bool destroying = false;
  GMainLoop* modalLoop = nullptr;
  std::atomic<bool>* busyCancelled = nullptr;  // set while a handler's work runs for it (busy_work.cpp)
  int clientWidth = 0, clientHeight = 0;  // the client size as last configured

  // Frame and border geometry (window_frame.cpp).
  Extents extents;                       // the frame around the client area now
  std::optional<Extents> framedExtents;  // the frame as the window manager last drew it
  std::optional<Rect> keepOuter;         // the outer rectangle to hold across a change of frame
  std::optional<Rect> hiddenOuter;       // where the window was when it was hidden

  // The load order of its browser controls (browser_load_order.cpp).
  std::vector<std::string> pendingLoads;  // browser controls whose form address is still to load
  gulong firstDrawHandler = 0;
  GtkWidget* firstBrowser = nullptr;     // the widget of its first browser control
  bool firstBrowserSettled = false;       // its first load has committed a page or failed
  std::vector<std::string> waitingLoads;  // other browser controls waiting for that
};

}  // namespace telvoro::shell
