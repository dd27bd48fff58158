#pragma once
// Our toolkit on GTK 3, with WebKitGTK views for the web-browser controls.

#include <gtk/gtk.h>

#include <memory>

#include "shell/toolkit/toolkit.h"

namespace telvoro::shell {

class GtkToolkit : public Toolkit {
 public:
  // Opens the display (gtk_init), if `app` (ClaimInstance) has not already;
  // the later starts that `app` hears reach the windows' started-again handlers.
  GtkToolkit(int* argc, char*** argv, GtkApplication* app = nullptr);
  ~GtkToolkit() override;

  void LoadWindow(const WindowForm& form, WindowHandlers handlers, bool modal) override;
  void DestroyWindow(const std::string& window) override;
  int ReadInt(const Ref& ref, IntProperty property) override;
  void WriteInt(const Ref& ref, IntProperty property, int value) override;
  Text ReadText(const Ref& ref, TextProperty property) override;
  void WriteText(const Ref& ref, TextProperty property, const Text& value) override;
  NativeHandle Handle(const Ref& ref) override;
  void ShowPageFailure(const Ref& ref, const PageFailure& failure) override;
  void BringForward(const std::string& window) override;
  int MessageBox(const Text& text, int style, const Text& title) override;
  void OpenAddress(const Text& address) override;
  int RegisterHotkey(NativeHandle owner, NativeHandle sink, int modifiers, int virtualKey) override;
  bool IsOnline() override;
  Bytes DownloadPage(const Text& address) override;
  Bytes ConvertEncoding(const Bytes& input, const Text& from, const Text& to) override;
  void EndProgram(int exitCode) override;
  bool RunWhileBusy(const std::string& window,
                    std::function<void(const std::atomic<bool>& cancelled)> work) override;
  int Run() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace telvoro::shell
