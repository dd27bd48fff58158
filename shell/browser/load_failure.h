#pragma once
// What the player shows when what it was given cannot come on screen: a small
// page of its own, in the program's language, naming the address and the
// reason. WebKit's own error page puts its few words at the top of the view,
// under the address bar, and leaves the rest white: a user could not tell a
// failure from a page still on its way.

#include <string>
#include <string_view>

typedef struct _GError GError;

namespace telvoro::shell::failure {

enum class Kind {
  kNoSuchHost,      // the name does not resolve
  kRefused,         // nobody listens, or the connection was cut
  kRestrictedPort,  // a port that browsers never connect to
  kInsecure,        // the secure connection's certificate or handshake failed
  kTimedOut,        // no answer within the player's bounds
  kPlayerGone,      // the web process ended and is not started again for this address
  kNotShowable,     // the answer is neither a page nor a movie the player can show (bytes to save)
  kHttpStatus,      // the server answered with an error status (a video page that never came)
  kOther,
};

// The kind of a load's error as GIO, libsoup and WebKit give it.
Kind KindOf(const GError* error);

// Whose address did not load: the player's, or that of the video page the
// player was to be found in (which never came).
enum class Whose { kPlayer, kVideoPage };

// The page's one line for the kind, in the program's language.
std::string_view Heading(Kind kind, Whose whose = Whose::kPlayer);

// The reason line of kHttpStatus: the status, then the server's or the
// client's own words, if any.
std::string StatusDetail(int status, std::string_view words);

// The page shown in place of address. detail is the engine's own words, which
// the page adds as they are; both are cut to a bounded length, stripped of
// control characters and written as HTML text (a server chose the address).
std::string Page(Kind kind, std::string_view address, std::string_view detail, Whose whose = Whose::kPlayer);

// Whether browsers refuse to connect to the address's port (the "bad ports"
// of the Fetch standard, which WebKit keeps too): WebKit loads nothing for
// them and says nothing either. A port that is no number, or beyond 65535,
// is no port anything can connect to, and counts as one of them.
bool RestrictedPort(std::string_view address);

}  // namespace telvoro::shell::failure
