// Telvoro: loads MainWindow and runs until the last window is gone.

#include "resolve/resolve.h"
#include "shell/command_line.h"
#include "shell/gtk/gtk_toolkit.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  if (const auto exitCode = telvoro::shell::ReadCommandLine(&argc, &argv)) return *exitCode;
  telvoro::shell::GtkToolkit toolkit(&argc, &argv);
  telvoro::shell::LoadMainWindow(toolkit, [](const telvoro::Text& page, const std::atomic<bool>& cancelled) { return telvoro::ResolvePlayerAddress(page, &cancelled); });
  return toolkit.Run();
}
