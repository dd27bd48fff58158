#pragma once
// Services of the desktop that need no window: the online check, the page
// download and the strict encoding conversion behind the toolkit.

#include <chrono>
#include <cstddef>

#include "text/text.h"
#include "web/web_request.h"

namespace telvoro::shell {

// True only when the system has a route to the internet.
bool CheckOnline();
// The bounds of the toolkit's page download: a video page's, but ended in any
// case after 10 s, since the start-up sequence reads the small notice page
// three times with the window frozen, and a server that stalls or trickles
// must not hold it for minutes; a body over 4 MiB gives nothing.
inline constexpr RequestBounds kPageDownloadBounds{std::chrono::seconds(30), std::chrono::seconds(60),
                                                   std::chrono::seconds(10), std::size_t{4} << 20};

// The whole body of a GET of an http or https address: one WebRequest, never
// from a cache, without the process's cookies, within the bounds given
// (tests shorten them); empty on any failure (HTTP error statuses and bodies
// cut short included).
Bytes DownloadWholePage(const Text& address, const RequestBounds& bounds = kPageDownloadBounds);
// Empty unless the whole input converts from one encoding to the other.
Bytes ConvertEncodingStrict(const Bytes& input, const Text& from, const Text& to);

}  // namespace telvoro::shell
