#pragma once
#include <atomic>
#include <string>
#include <string_view>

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

// Where a player address came from: the three rows, the first site's embed
// player, what the page declares, or the address itself being a movie.
enum class PlayerSource {
  kNone,
  kRow1,
  kRow2,
  kRow3,
  kYouku,
  kTwitterPlayer,
  kOgVideo,
  kEmbedUrl,
  kContentUrl,
  kOembed,
  kMedia,
};
// "row 1", "row 2", "row 3", "youku", "twitter:player", "og:video",
// "embedUrl", "contentUrl", "oembed", "media"; "" for kNone.
std::string_view SourceName(PlayerSource source);

// Why the page itself never came. A page that came, whatever it holds, is no
// failure; nor is an address that names no host (a word typed in the box).
enum class PageFailure {
  kNone,
  kNoSuchHost,  // the name does not resolve
  kRefused,     // nobody listens, or the connection was cut before an answer
  kTimedOut,    // no answer within the bounds
  kInsecure,    // the TLS handshake or the certificate failed
  kHttpStatus,  // an HTTP error status, with no player in what came
  kOther,
};

struct PlayerResolution {
  Text address;  // the player address (GBK, as ResolvePlayerAddress gives it); empty: none
  PlayerSource source = PlayerSource::kNone;
  // Set only when address is empty and the page never came.
  PageFailure failure = PageFailure::kNone;
  int httpStatus = 0;         // the status of kHttpStatus
  std::string failedAddress;  // UTF-8: the address whose download failed, as requested
  std::string detail;         // UTF-8: the client's own words for the failure, printable
};

// ResolvePlayerAddress with where the address came from, or why there is none.
PlayerResolution ResolvePlayer(const Text& pageAddress, const std::atomic<bool>* cancelled = nullptr);

// The first site's HTML5 embed player of the video whose Flash player
// (http://player.youku.com/player.php/sid/ID/v.swf) the address is; the empty
// Text for any other address. The site no longer serves its Flash players, and
// the player goes on to this one when such an address gives no Flash movie.
Text EmbedPlayerOfFlashAddress(const Text& address);

}  // namespace telvoro
