#pragma once
// Drops on a window with a dropped handler: the window takes links and text
// over all of it, in place of its edit boxes (which would insert the text)
// and its browser views (which would load the link themselves, bypassing
// the play, or show the page what was dropped).

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// Once the window's controls are built.
void TakeDrops(WindowRecord* w);
// For a control whose inner widget came later (a browser made on first use).
void PassDropsToWindow(ControlRecord& c);

}  // namespace telvoro::shell
