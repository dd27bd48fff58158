#pragma once
// A window's frame and outer rectangle: the border styles, the frame extents
// the window manager reports, and the outer rectangle a window keeps across a
// change of frame and across being hidden. Apart because the frame arrives
// late and on its own (a property the window manager sets), and the rules for
// holding the outer rectangle meanwhile are the subtle part of the toolkit.

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// Whether a border draws a frame and a title bar.
bool Decorated(int border);
// Whether a border lets the window be resized.
bool Resizable(int border);

// Gives the realized window its form's frame and outer size, centred when the
// form says so, and follows the frame the window manager reports from then on.
void SetUpFrame(WindowRecord* w);

// Where the window's frame lies on the screen (where it was, while hidden).
Rect OuterRect(WindowRecord* w);
// Moves the frame's corner to (x, y); a hidden window comes back there.
void MoveOuter(WindowRecord* w, int x, int y);
// Resizes the window so that its outer size, with its frame now, is width by
// height; a hidden window comes back with that size.
void ResizeOuter(WindowRecord* w, int width, int height);
// Takes border 0 to 6 (others are clamped); the window keeps its outer rectangle.
void WriteBorder(WindowRecord* w, int border);

// Shows or hides the window. A hidden window comes back at the outer rectangle
// it left, with the frame of its border now.
void ShowWindow(WindowRecord* w);
void HideWindow(WindowRecord* w);

}  // namespace telvoro::shell
