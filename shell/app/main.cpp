// Telvoro: loads MainWindow and runs until the last window is gone, unless it
// already runs in this desktop session: then the address goes to that one.

#include <string>

#include "resolve/resolve.h"
#include "shell/app/command_line.h"
#include "shell/gtk/window/app_instance.h"
#include "shell/gtk/window/gtk_locale.h"
#include "shell/gtk/window/gtk_toolkit.h"
#include "shell/logic/main_window.h"

namespace {

using telvoro::PageFailure;
using telvoro::shell::PageFailureKind;

telvoro::shell::Resolution Resolve(const telvoro::Text& page, const std::atomic<bool>& cancelled) {
  const telvoro::PlayerResolution found = telvoro::ResolvePlayer(page, &cancelled);
  telvoro::shell::Resolution resolution{found.address, std::nullopt};
  if (!found.address.empty() || found.failure == PageFailure::kNone) return resolution;
  PageFailureKind kind = PageFailureKind::Other;
  switch (found.failure) {
    case PageFailure::kNoSuchHost: kind = PageFailureKind::NoSuchHost; break;
    case PageFailure::kRefused: kind = PageFailureKind::Refused; break;
    case PageFailure::kTimedOut: kind = PageFailureKind::TimedOut; break;
    case PageFailure::kInsecure: kind = PageFailureKind::Insecure; break;
    case PageFailure::kHttpStatus: kind = PageFailureKind::HttpStatus; break;
    case PageFailure::kNone:
    case PageFailure::kOther: break;
  }
  // The address as the user gave it when the resolver names none.
  const std::string address = found.failedAddress.empty() ? page.ToUtf8() : found.failedAddress;
  resolution.failure = telvoro::shell::PageFailure{kind, address, found.httpStatus, found.detail};
  return resolution;
}

}  // namespace

int main(int argc, char** argv) {
  // Before GTK's options are read, which is GTK's first start.
  telvoro::shell::TakeTheLocale();
  std::string address;
  if (const auto exitCode = telvoro::shell::ReadCommandLine(&argc, &argv, &address)) return *exitCode;
  bool handedOver = false;
  GtkApplication* app = telvoro::shell::ClaimInstance(address, &handedOver);
  if (handedOver) return 0;
  telvoro::shell::GtkToolkit toolkit(&argc, &argv, app);
  telvoro::shell::LoadMainWindow(toolkit, Resolve, address);
  return toolkit.Run();
}
