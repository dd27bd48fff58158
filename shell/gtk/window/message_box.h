#pragma once
// Message boxes in the manner of the Windows ones the program's logic asks
// for: the style's icon and buttons, Chinese button labels, and the style's
// answer when the box is closed from its title bar. Apart because it shares
// nothing with the loaded windows: a box is a dialog of its own, run to its end.

#include "text/text.h"

namespace telvoro::shell {

// Modal to the program; returns one of the kAnswer values of shell/toolkit/toolkit.h
// (2 Abort, 3 Retry, 4 Ignore for the styles that offer those).
int RunMessageBox(const Text& text, int style, const Text& title);

}  // namespace telvoro::shell
