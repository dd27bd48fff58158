#pragma once
// What a browser control lets a page reach: which answers become a Flash
// player page, which documents a view and its frames may show, and which of
// Ruffle's files our scheme hands out. Pages and servers are nobody we know,
// so each rule lets through what the player needs and refuses the rest. Plain
// C++, apart from GTK and WebKit, so that every rule is tested on its own.

#include <optional>
#include <string>
#include <string_view>

namespace telvoro::shell::navigation {

// Whether a view's main answer becomes Ruffle's player page, run in the
// answer's own origin: an http(s) answer with a 2xx status, shown rather than
// saved (no Content-Disposition, or "inline"), whose Content-Type is one of
// Flash's. What the path ends in does not count: a site's upload served as
// application/octet-stream or an image is no movie of that site's.
// contentType and disposition are the headers as sent, or nothing when absent.
bool IsMovieAnswer(int status, const std::optional<std::string>& contentType,
                   const std::optional<std::string>& disposition, std::string_view address);

// Whether a page may navigate a frame, any frame, to the address: WebKit asks
// before it knows whether the document will be the top one. Web addresses,
// about:, blob: and data: pass, as in a browser's frames; file:, our Ruffle
// scheme and every other scheme (mailto:, apt:, ...) do not, so that nothing is
// handed to another program either. A javascript: address never comes here:
// WebKit runs it in the document it targets without asking the navigation
// policy, so it is as much the page's own script as any other, and it can reach
// no more than the page already could. It is refused all the same should it come.
bool MayNavigate(std::string_view address);

// Whether a document may be the top one of a view: a web page (the player
// page has its movie's address) or about:blank.
bool MayShowAtTop(std::string_view address);

// Whether WebKit's login dialog may ask for a name and password of the host
// (as WebKit names it, an IPv6 address with or without brackets): only for the
// host of the address the program gave, web addresses only. A page's frames,
// pictures and requests to other hosts get no dialog over an always-on-top
// window.
bool MayAskForLogin(std::string_view givenAddress, std::string_view host);

// The content type of a file our Ruffle scheme serves: ruffle.js, its chunk
// scripts and its WebAssembly. Nothing for any other file of the package (its
// metadata, source maps, README, licences), which is then "not found". name is
// what ruffle::RequestedFile gave.
std::optional<std::string_view> RuffleFileType(std::string_view name);

}  // namespace telvoro::shell::navigation
