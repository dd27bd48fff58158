#pragma once
// A window's controls from the rows of its form: building each kind, placing
// it in its container, moving, showing and hiding it, its text, and the events
// it raises (clicks, keys, the drag of a window by its background). Apart
// because it is what a window shows, whatever its frame or its lifecycle.

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// For every window on the screen: controls take the sizes of their forms.
void InstallControlStyle();

// Builds the controls of w's form into its client box, in form order (the
// earlier lies above), and gives the first edit box the focus.
void BuildControls(WindowRecord* w);

// Puts the control where its left, top, width and height say.
void MoveControl(ControlRecord& c);
// Shows or hides it; a browser control made without a view gets one when shown.
void ShowControl(ControlRecord& c, bool shown);
// True only while it, every container up to the window, and the window are shown.
bool ControlVisible(const ControlRecord& c);
// A browser control made without a view gets one now.
void EnsureBrowser(ControlRecord& c);

// The text of an edit box, label or button; empty for other kinds.
Text ReadControlText(const ControlRecord& c);
void WriteControlText(ControlRecord& c, const Text& text);

}  // namespace telvoro::shell
