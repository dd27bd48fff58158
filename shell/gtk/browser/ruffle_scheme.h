#pragma once
// Our private scheme (shell/browser/ruffle_files.h): Ruffle's files and the
// player page's scripts, served from the UI process, so that the sandboxed web
// processes need no view of the disk and nothing of Ruffle comes from the
// internet.

#include <webkit2/webkit2.h>

namespace telvoro::shell {

// Registers the scheme with the context when Ruffle is found, and returns the
// script to put into every frame (ruffle::PageScript), owned by the program.
// Nothing when Ruffle is not installed; one line then says where it was looked for.
WebKitUserScript* SetUpRuffleScheme(WebKitWebContext* context);

}  // namespace telvoro::shell
