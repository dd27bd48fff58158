#pragma once
// One instance of the program per desktop session: a GtkApplication named
// io.github.telvoro.Telvoro on the session bus. A later start hands the first
// its address and ends.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/gtk/window/application_id.h"

namespace telvoro::shell {

// Registers the application. When another instance already holds the name,
// hands it `address` (UTF-8; empty: none), sets *handedOver and returns
// nullptr: this process has nothing more to do, and never opened the display.
// Otherwise returns the registered application, the display open (GTK's own
// start-up; it ends the process with 1 when there is none). Without a session
// bus the application runs alone.
GtkApplication* ClaimInstance(const std::string& address, bool* handedOver);

// Each later start's address reaches `heard` from the main loop, outside the
// bus call that brought it, so the caller may wait in there.
void ListenForLaterStarts(GtkApplication* app, std::function<void(const std::string& address)> heard);

}  // namespace telvoro::shell
