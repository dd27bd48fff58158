#pragma once
// The program's page assets (shell/resources/), compiled in as a GResource:
// the player page and the scripts that start Ruffle, what varies per movie
// going in as data. Also the toolkit's style.

#include <gio/gio.h>

#include <string>
#include <string_view>

namespace telvoro::shell {

// The text of an asset ("toolkit.css", "page/player.js"); empty when there is none.
std::string_view PageAsset(std::string_view name);
// An asset served to the web process by our scheme (under page/), or nothing.
GInputStream* OpenServedAsset(std::string_view name, gint64* size);

namespace ruffle {

// The page that plays a Flash movie filling the whole control (player.html
// with the movie's address as data). It is shown with the movie's own address
// as its address, so the movie is fetched from its own origin (the site's
// cookies go with it) and its query becomes its flashvars, as when the plugin
// opened it. The page then plays further movies of its origin itself
// (PlayScript): Ruffle's WebAssembly, compiled once for the page, serves them all.
std::string PlayerPage(std::string_view movieAddress);

// A script for a control showing PlayerPage: play this movie of the same origin
// in place of the one there, the page's address becoming the movie's own. Its
// value is true when the page took the movie, anything else when it did not
// (another page, another origin) and the movie needs a PlayerPage of its own.
// A page still starting Ruffle takes it all the same and plays it once Ruffle
// is there.
std::string PlayScript(std::string_view movieAddress);
// A script for a control showing PlayerPage whose value is false while its
// movie is still to start, and true once its first frame ran or Ruffle shows
// why it cannot play it (or when the page is no player page at all).
std::string_view StartedScript();
// A script for a control showing PlayerPage that stops its movie and lets go
// of its player, keeping Ruffle ready for the next PlayScript.
std::string_view RestScript();
// The body of a function (webkit_web_view_call_async_javascript_function)
// whose value, true, comes once the page has drawn what it shows now.
std::string DrawnFunction();

// The script put into every frame at document start: Ruffle's settings and a
// Flash plugin for pages that look for one before writing their <embed>; Ruffle
// itself is loaded only into a document that comes to hold an <embed> or
// <object>, where it replaces the Flash content. Plain pages never load it.
std::string PageScript();

}  // namespace ruffle
}  // namespace telvoro::shell
