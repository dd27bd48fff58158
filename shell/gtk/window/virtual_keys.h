#pragma once
// GDK keys and modifiers in the numbers the program's key handlers expect:
// Windows virtual-key codes, and 1 Ctrl, 2 Shift, 4 Alt. Apart because the
// table is a translation between two platforms, not a part of any control.

#include <gtk/gtk.h>

namespace telvoro::shell {

// 0 for a key the handlers have no code for.
int VirtualKeyOf(guint keyval);
int ModifiersOf(guint state);

}  // namespace telvoro::shell
