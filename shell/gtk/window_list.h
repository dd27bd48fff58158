#pragma once
// The loaded windows: loading one (with its modal loop), running the program's
// handlers, carrying out destruction once the handler that asked for it has
// returned, and the main loop that ends with the last window. Apart because
// this is the lifecycle every other part relies on, whatever a window shows.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/window_record.h"

namespace telvoro::shell {

class WindowList {
 public:
  WindowRecord* Find(const std::string& name);
  ControlRecord* FindControl(const Ref& ref);
  const std::map<std::string, std::unique_ptr<WindowRecord>>& All() const { return windows_; }

  // Builds the window, raises size changed, shows it unless its form hides it.
  // Modal: the other windows are held back and the call returns once this one
  // has been destroyed. A window is loaded once at a time.
  void Load(const WindowForm& form, WindowHandlers handlers, bool modal);
  // Carried out once the running handler has returned (outside every handler:
  // from the main loop).
  void RequestDestruction(const std::string& name);
  // False while another window is modal: then it takes neither a close nor a drag.
  bool Enabled(const WindowRecord* w) const;

  // While a handler's work runs off this thread (busy_work.cpp), the windows
  // take no commands: presses and keys that would run a handler are dropped.
  void BeginBusy() { ++busy_; }
  void EndBusy() { --busy_; }
  bool Busy() const { return busy_ > 0; }

  // Runs one of the program's handlers. Destructions that it requested are
  // carried out once it has returned.
  void Dispatch(const std::function<void()>& handler);
  // Carries out the destructions requested by handlers that have returned.
  void FlushDestruction();

  // The main loop, until the last window has been destroyed.
  void Run();

 private:
  struct RequestedDestruction {
    std::string window;
    int depth;  // the handler depth at which it was requested
  };

  WindowRecord* Build(const WindowForm& form, WindowHandlers handlers);
  template <typename Pred>
  void FlushWhere(const Pred& due);
  static gboolean FlushOutsideHandlers(gpointer data);
  void DestroyNow(WindowRecord* w);

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data);
  static void OnActive(GObject* object, GParamSpec*, gpointer data);
  static gboolean RunFirstActivated(gpointer data);

  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::vector<RequestedDestruction> requested_;
  int depth_ = 0;  // handlers running, nested loops included
  int busy_ = 0;   // handlers waiting for their work (busy_work.cpp)
  GMainLoop* mainLoop_ = nullptr;
};

// A window named for a callback that comes later, when it may have been destroyed.
struct WindowByName {
  WindowList* list;
  std::string name;
  WindowRecord* Find() const { return list->Find(name); }
};

}  // namespace telvoro::shell
