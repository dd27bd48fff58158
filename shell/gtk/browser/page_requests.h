#pragma once
// What a page asks beyond its view, and what it gets: no download, window,
// permission, file or print dialog, and a few dialogs at most, shown only on
// screen.

#include <webkit2/webkit2.h>

namespace telvoro::shell {

// Every download of the context's pages is cancelled before it is written.
void RefuseDownloads(WebKitWebContext* context);
// Takes over the view's requests of new windows, permissions, file choosers,
// printing, script dialogs and logins.
void KeepPageInItsView(WebKitWebView* view);

}  // namespace telvoro::shell
