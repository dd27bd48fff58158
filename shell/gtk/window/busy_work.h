#pragma once
// Work that a handler waits for while its window stays alive: the work runs on
// a thread of its own and a nested main loop keeps the windows drawn. Apart
// because it is the one place where the toolkit runs anything off the
// user-interface thread, and the one place that holds a window's input back.

#include <atomic>
#include <functional>

#include "shell/gtk/window/window_record.h"

namespace telvoro::shell {

// Runs `work` off this thread and returns once it has returned. Meanwhile `w`
// shows a busy pointer and takes neither keys nor pointer presses, except Esc,
// which turns `cancelled` true; a close of `w` does the same and is carried out
// once the running handler returns. True when the work was not cancelled.
bool RunWhileBusy(WindowRecord* w, const std::function<void(const std::atomic<bool>& cancelled)>& work);

}  // namespace telvoro::shell
