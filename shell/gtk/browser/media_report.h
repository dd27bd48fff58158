#pragma once
// One line in the log when a page's video or sound cannot be played for want of
// a decoder: without it a black or silent video gives the user no hint.

#include <webkit2/webkit2.h>

namespace telvoro::shell {

// Adds the watcher to a view's user content manager (once per manager).
void WatchMediaFailures(WebKitUserContentManager* manager);

}  // namespace telvoro::shell
