// telvoro-resolve ADDRESS: the player address of a video page, for scripts:
// what the player loads first for it. Exit 0 with the address and a line feed
// on standard output; 1 with no output when the page gives none; 2 on wrong
// arguments; 3 when the page never came.

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <telvoro/config.h>

#include "resolve/resolve.h"
#include "text/text.h"
#include "web/address.h"

namespace {

constexpr char kUsage[] = "usage: telvoro-resolve [--explain] ADDRESS\n";

constexpr char kHelp[] =
    "Usage: telvoro-resolve [OPTION]... [--] ADDRESS\n"
    "Print the address that the Telvoro player loads first for the video page at\n"
    "ADDRESS, in this order: the Flash player that the page embeds (Youku, Tudou\n"
    "and LeTV pages as the sites built them); Youku's HTML5 embed player of the\n"
    "video that the page's vcode or a Youku or Tudou video address names; the\n"
    "player that the page declares (twitter:player, og:video, schema.org's\n"
    "embedUrl, then contentUrl, then the page's oEmbed document); or ADDRESS itself\n"
    "when it answers with a video, an audio file or a Flash movie.\n"
    "\n"
    "What is printed is always one web address (http or https, with a host, no\n"
    "control character, at most 16 KiB) and a line feed, whatever the page held.\n"
    "\n"
    "      --explain  also say on standard error which source gave the address:\n"
    "                 row 1, row 2, row 3, youku, twitter:player, og:video,\n"
    "                 embedUrl, contentUrl, oembed or media\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the player address was printed; 1 when there is none (the\n"
    "page came and declares no player, or ADDRESS names no host); 2 on wrong\n"
    "arguments; 3 when the page never came (a name that does not resolve, a refused\n"
    "connection, no answer, a failed TLS handshake, an HTTP error status with no\n"
    "player in what came), said on standard error.\n";

bool Print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int WrongArguments(const std::string& why) {
  std::fprintf(stderr, "telvoro-resolve: %s\n%sTry 'telvoro-resolve --help' for more information.\n", why.c_str(),
               kUsage);
  return 2;
}

// What a script may take as it stands: whatever a page put in a row's
// capture, only a web address leaves the command.
bool Printable(const std::string& address) {
  return address.size() <= 16 * 1024 && telvoro::IsWebAddress(address);
}

// The page's address and the reason, each made printable: a server chose them.
std::string Shown(std::string_view text) {
  std::string out;
  for (unsigned char c : text.substr(0, 2048)) out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  return out;
}

std::string Reason(const telvoro::PlayerResolution& r) {
  using telvoro::PageFailure;
  switch (r.failure) {
    case PageFailure::kNoSuchHost: return "the name does not resolve";
    case PageFailure::kRefused: return "the connection was refused or cut";
    case PageFailure::kTimedOut: return "no answer";
    case PageFailure::kInsecure: return "the secure connection failed";
    case PageFailure::kHttpStatus: return "HTTP status " + std::to_string(r.httpStatus);
    case PageFailure::kOther:
    case PageFailure::kNone: break;
  }
  return "the page could not be fetched";
}

}  // namespace

int main(int argc, char** argv) {
  const char* address = nullptr;
  bool explain = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return Print(kHelp) ? 0 : 1;
    } else if (options && arg == "--explain") {
      explain = true;
    } else if (options && arg == "--version") {
      return Print(std::string("telvoro-resolve ") + telvoro::config::kVersion + "\n") ? 0 : 1;
    } else if (options && arg.size() > 1 && arg.front() == '-') {
      // An address never begins with a dash; one that does goes after "--".
      return WrongArguments("unknown option '" + std::string(arg) + "'");
    } else if (address) {
      return WrongArguments("one address at a time");
    } else {
      address = argv[i];
    }
  }
  if (!address) return WrongArguments("no address given");

  const telvoro::PlayerResolution r = telvoro::ResolvePlayer(telvoro::Text::FromUtf8(address));
  const std::string player = r.address.ToUtf8();
  if (!r.address.empty() && Printable(player)) {
    if (explain) std::fprintf(stderr, "telvoro-resolve: %s\n", std::string(telvoro::SourceName(r.source)).c_str());
    return Print(player + '\n') ? 0 : 1;
  }
  if (r.failure != telvoro::PageFailure::kNone) {
    std::string why = Reason(r);
    if (!r.detail.empty() && r.failure != telvoro::PageFailure::kHttpStatus) why += " (" + Shown(r.detail) + ")";
    std::fprintf(stderr, "telvoro-resolve: %s: %s\n", Shown(r.failedAddress).c_str(), why.c_str());
    return 3;
  }
  if (explain) std::fprintf(stderr, "telvoro-resolve: no player\n");
  return 1;
}
