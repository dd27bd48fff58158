#pragma once
// MainWindow: the player with its address bar, its layout and the play command.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "shell/toolkit/toolkit.h"
#include "text/text.h"

namespace telvoro::shell {

// What a page gave: its player address, or why the page never came.
struct Resolution {
  Text address;                        // empty: no player found
  std::optional<PageFailure> failure;  // only with no address: the page never came
};

// Page address -> its Resolution. Runs off the user-interface thread; once
// `cancelled` turns true its result is not used, so it may give up at once.
using Resolver = std::function<Resolution(const Text& pageAddress, const std::atomic<bool>& cancelled)>;

// Loads MainWindow, not modal, with its handlers. Play resolves with `resolve`
// (ResolvePlayer in the program).
//
// Addresses from outside the window go into 编辑框1 and play as Enter would:
// `firstAddress` (UTF-8, from the command line; empty: none) and any handed
// over by another start of the program before the start-up sequence has run
// wait for its end (the last one handed over wins); later ones play at once,
// as do links dropped on the window. One that comes while a play waits for
// its page or shows the tutorial window is ignored like a second Enter, with
// no change. Another start also brings the window on show forward.
void LoadMainWindow(Toolkit& toolkit, Resolver resolve, std::string firstAddress = {});

// Size changed: the player fills the client area, the bar spans its width with
// the button 5 pixels from the right edge.
void LayOutMainWindow(Toolkit& toolkit);

// The play command: the player address of the page in 编辑框1 into
// 超文本浏览框1; when there is none because the page never came, the failure
// page in its place, naming the page and why; else the tutorial window
// (modal) while MainWindow is hidden. The page is fetched while the window
// stays drawn; a fetch given up with Esc (or by closing the window) changes
// nothing.
void Play(Toolkit& toolkit, const Resolver& resolve);

}  // namespace telvoro::shell
