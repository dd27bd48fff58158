// Telvoro: loads MainWindow and runs until the last window is gone, unless it
// already runs in this desktop session: then the address goes to that one.

#include <string>

#include "resolve/resolve.h"
#include "shell/app/command_line.h"
#include "shell/gtk/window/app_instance.h"
#include "shell/gtk/window/gtk_locale.h"
#include "shell/gtk/window/gtk_toolkit.h"
#include "shell/logic/main_window.h"

int main(int argc, char** argv) {
  // Before GTK's options are read, which is GTK's first start.
  telvoro::shell::TakeTheLocale();
  std::string address;
  if (const auto exitCode = telvoro::shell::ReadCommandLine(&argc, &argv, &address)) return *exitCode;
  bool handedOver = false;
  GtkApplication* app = telvoro::shell::ClaimInstance(address, &handedOver);
  if (handedOver) return 0;
  telvoro::shell::GtkToolkit toolkit(&argc, &argv, app);
  telvoro::shell::LoadMainWindow(
      toolkit, [](const telvoro::Text& page, const std::atomic<bool>& cancelled) { return telvoro::ResolvePlayerAddress(page, &cancelled); },
      address);
  return toolkit.Run();
}
