#pragma once
// A page's full screen, on the user's terms: granted once per gesture of the
// user in the view, told about with a hint over the top of the screen, left
// with Esc whatever the page does with the key.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace telvoro::shell {

// Takes over the view's full-screen requests.
void ControlFullscreen(WebKitWebView* view);

}  // namespace telvoro::shell
