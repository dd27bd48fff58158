#pragma once
// The address the program last gave a browser control (the player address, the
// tutorial's, the notice page's), as against the one its page went on to: after
// a crash only the program's own is loaded again, since a page chooses where it
// goes, and can end its own web process on purpose.

#include <gtk/gtk.h>

#include <string>

namespace telvoro::shell {

void RememberGivenAddress(GtkWidget* control, const char* uri);
// The address the program last gave the control that holds view; empty when it
// gave none (a view of no control's).
std::string GivenAddress(GtkWidget* view);

}  // namespace telvoro::shell
