#pragma once
// The order in which a window's browser controls load. Apart because it works
// round two costs of WebKit that the rest of the toolkit need not know: a
// first load holds up the main loop while a web process starts, and a second
// view that loads too early can leave the first view's load stalled for good.

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// The widget of a new browser control of w (CreateBrowserControl). The window's
// first control is watched until its first load settles; later controls share
// its web process.
GtkWidget* NewBrowserControl(WindowRecord* w);
// The control's form address, to be loaded once the window is shown.
void QueueFormAddress(WindowRecord* w, ControlRecord& c);
// Starts the queued form addresses of a window that has just been shown; of
// one loaded hidden, after its first draw or a second, whichever comes first.
void LoadFormAddressesOnceShown(WindowRecord* w);
// Loads a newly written address in place of the form's; a view other than the
// window's first waits until the first view's first load has settled.
void WriteAddress(ControlRecord& c, const Text& address);
// Shows the failure page of a video page that never came in place of the
// form's address or the last one written.
void WriteFailure(ControlRecord& c, const PageFailure& failure);

}  // namespace telvoro::shell
