#pragma once
#include <atomic>

#include "text/text.h"

namespace telvoro {

// The page, read as UTF-8, turned into GBK.
Text DecodePage(const Text& page);
// The embeddable player address of a video page of one of the three sites, or
// the empty Text when none is found. The page is fetched once. Once *cancelled
// turns true the fetch and what is left of the search are given up within a
// few tens of milliseconds; the result is then not to be used.
//
// Where no row of the three sites gives an address (the first site's pages of
// today carry none of their markers), the first site's HTML5 embed player of
// the video is given: of the id in the page's "vcode: '...'", else of the id in
// the page address when it is one of that site's family's (also when the page
// could not be fetched).
Text ResolvePlayerAddress(const Text& pageAddress, const std::atomic<bool>* cancelled = nullptr);

// The first site's HTML5 embed player of the video whose Flash player
// (http://player.youku.com/player.php/sid/ID/v.swf) the address is; the empty
// Text for any other address. The site no longer serves its Flash players, and
// the player goes on to this one when such an address gives no Flash movie.
Text EmbedPlayerOfFlashAddress(const Text& address);

}  // namespace telvoro
