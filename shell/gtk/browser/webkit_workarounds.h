#pragma once
// What the views do only because of how WebKit behaves, in one place, each
// bound with the test or benchmark that shows why it is there
// (webkit_workarounds.cpp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace telvoro::shell::workarounds {

// A view made before any page has loaded draws nothing until its first page
// can be drawn: see HoldDrawing.
constexpr guint kDrawAfterCommitMilliseconds = 2000;
// How long a newer given address waits at most for a load asked of the view
// that has not started yet. The wait guards against a cause not found: two
// loads asked of a view 20 ms apart, before its web process had started the
// first, left the view with no page for good (the first test of
// desktop.instance, the start-up's load and then the address handed over,
// showed it in about one full run of six without the wait;
// desktop.ruffle.telvoro-enter-early enters an address during the start-up's).
constexpr guint kFirstLoadHoldMilliseconds = 3000;
// How long a player page set aside has to draw itself without its movie
// before it counts as not rested (browser_control.cpp): a view brought back on
// show first shows what it last drew on show, the old movie's last frame
// (desktop.ruffle.telvoro-no-stale-frame).
constexpr guint kRestMilliseconds = 700;
// WebKit can stall a window's first view for good when another view starts a
// load before the first one's first load has settled which web process it
// uses, so a window's other views wait for that (browser_load_order.cpp;
// desktop.windows.no_player_address_brings_up_the_tutorial_window_every_time
// and desktop.instance load the notice page's control beside the player). A
// window loaded hidden starts its form addresses once drawn, or after this all
// the same; every window of the program is shown at load today, so no test
// reaches this bound.
constexpr guint kHiddenWindowLoadMilliseconds = 1000;

// Holds the view's drawing while its decisions say so (ViewDecisions::Drawn).
void HoldDrawing(WebKitWebView* view);
// Lets the view draw: now, or kDrawAfterCommitMilliseconds after its commit.
void LetDraw(WebKitWebView* view);
void LetDrawLater(WebKitWebView* view);

}  // namespace telvoro::shell::workarounds
