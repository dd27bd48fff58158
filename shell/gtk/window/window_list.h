#pragma once
// The loaded windows: loading one (with its modal loop), running the program's
// handlers, carrying out destruction once the handler that asked for it has
// returned, and the main loop that ends with the last window. What a window
// shows is built by the parts that the toolkit hands it (WindowParts); they
// reach the list back only through WindowHost.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// The parts of a window, called in this order for each window loaded.
struct WindowParts {
  // Builds what the window shows into its client box and sets up its frame.
  void (*build)(WindowRecord* w) = nullptr;
  // Once the window has been shown (or not, when its form hides it).
  void (*loaded)(WindowRecord* w) = nullptr;
};

class WindowList final : public WindowHost {
 public:
  explicit WindowList(WindowParts parts) : parts_(parts) {}

  WindowRecord* Find(const std::string& name) override;
  ControlRecord* FindControl(const Ref& ref);
  const std::map<std::string, std::unique_ptr<WindowRecord>>& All() const { return windows_; }

  // Builds the window, raises size changed, shows it unless its form hides it.
  // Modal: the other windows are held back and the call returns once this one
  // has been destroyed. A window is loaded once at a time.
  void Load(const WindowForm& form, WindowHandlers handlers, bool modal);
  // Carried out once the running handler has returned (outside every handler:
  // from the main loop).
  void RequestDestruction(const std::string& name);
  bool Enabled(const WindowRecord* w) const override;

  void BeginBusy() override { ++busy_; }
  void EndBusy() override { --busy_; }
  bool Busy() const override { return busy_ > 0; }

  void Dispatch(const std::function<void()>& handler) override;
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

  WindowParts parts_;
  std::map<std::string, std::unique_ptr<WindowRecord>> windows_;
  std::vector<RequestedDestruction> requested_;
  int depth_ = 0;  // handlers running, nested loops included
  int busy_ = 0;   // handlers waiting for their work (busy_work.cpp)
  GMainLoop* mainLoop_ = nullptr;
};

}  // namespace telvoro::shell
