#pragma once
// What a video page declares of its own player, for pages that none of the
// sites' own patterns knows: the tags that link previews read.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resolve/resolve.h"
#include "web/web_request.h"

namespace telvoro::internal {

// Where the page came from, for reading its addresses and for what they may
// point at.
struct PageOrigin {
  std::string address;  // the page's final address, redirects followed
  std::string charset;  // what the server named in Content-Type, else ""
  // The page came from this machine or a private network: its player may be
  // there too. A page from anywhere else may not send the player, nor the
  // oEmbed request, there.
  bool local = false;
};

// A candidate, read and checked as the player would load it.
struct Declaration {
  PlayerSource source = PlayerSource::kNone;
  std::string address;
};

// The bounds of the reading: what lies beyond them is passed over.
inline constexpr std::size_t kDeclaredPageBytes = std::size_t{2} << 20;  // the page read for declarations
inline constexpr std::size_t kJsonLdBytes = std::size_t{1} << 20;        // one JSON-LD block
inline constexpr int kJsonLdDepth = 64;
inline constexpr std::size_t kOembedBytes = 64 * 1024;
// The oEmbed request's bounds: a small document, soon or never.
inline constexpr RequestBounds kOembedBounds{std::chrono::seconds(10), std::chrono::seconds(10),
                                             std::chrono::seconds(10), kOembedBytes};
inline constexpr std::size_t kLongestAddress = 16 * 1024;

// Whether a numeric host of the name is on this machine or a private
// network; the tests put their own in. Given up (false) once *cancelled.
using LocalHostCheck = std::function<bool(std::string_view host, const std::atomic<bool>* cancelled)>;
bool HostIsLocal(std::string_view host, const std::atomic<bool>* cancelled);

// The result of reading the page: the player it declares, else the oEmbed
// document to ask (the page's one further request), else nothing.
struct DeclaredPlayer {
  std::optional<Declaration> player;
  std::string oembed;  // the address of the oEmbed document, when no player
};

// Reads the first kDeclaredPageBytes of page. Preference: twitter:player,
// og:video, schema.org VideoObject's embedUrl, then its contentUrl; oEmbed
// last. A candidate that is no http or https address with a host, that is the
// page's own address, longer than kLongestAddress, or that a page from
// outside points at this machine or a private network is passed over.
DeclaredPlayer ReadDeclarations(std::string_view page, const PageOrigin& origin, const std::atomic<bool>* cancelled,
                                const LocalHostCheck& isLocal = HostIsLocal);

// The player of an oEmbed answer in JSON whose "type" is "video": the src of
// the first <iframe> of its "html", read against documentAddress and checked
// as a declaration is. Nothing for any other answer.
std::optional<std::string> OembedPlayer(std::string_view answer, std::string_view documentAddress,
                                        const PageOrigin& origin, const std::atomic<bool>* cancelled,
                                        const LocalHostCheck& isLocal = HostIsLocal);

// The page's one further request: the oEmbed document at address, within
// small bounds (kOembedBytes, 10 s, http and https only, no port that
// browsers refuse, and for a page from outside nothing on this machine or a
// private network, redirects included), read by OembedPlayer.
std::optional<std::string> FetchOembedPlayer(const std::string& address, const PageOrigin& origin,
                                             const std::atomic<bool>* cancelled);

// A candidate checked as ReadDeclarations checks it, read against base.
std::optional<std::string> CheckedAddress(std::string_view written, std::string_view base, const PageOrigin& origin,
                                          const std::atomic<bool>* cancelled, const LocalHostCheck& isLocal);

// Whether an answer of this Content-Type is a movie the player plays as it
// is (a video or an audio file, an HLS playlist, a Flash movie).
bool IsMediaType(std::string_view contentType);

}  // namespace telvoro::internal
