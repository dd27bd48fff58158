// telvoro-resolve ADDRESS: the player address of a video page, for scripts:
// what the player loads first for it. Exit 0 with the address and a line feed
// on standard output; 1 with no output when the page gives none; 2 on wrong
// arguments.

#include <cstdio>
#include <string>
#include <string_view>

#include <telvoro/config.h>

#include "resolve/resolve.h"
#include "text/text.h"

namespace {

constexpr char kUsage[] = "usage: telvoro-resolve ADDRESS\n";

constexpr char kHelp[] =
    "Usage: telvoro-resolve [OPTION]... [--] ADDRESS\n"
    "Print the address that the Telvoro player loads first for the video page at\n"
    "ADDRESS: the Flash player that the page embeds (Youku, Tudou and LeTV pages\n"
    "as the sites built them); where the page has none, Youku's HTML5 embed player\n"
    "of the video that the page's vcode or a Youku or Tudou video address names.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the player address was printed, 1 when there is none (the\n"
    "page gives none, or cannot be fetched and ADDRESS names no Youku video), 2 on\n"
    "wrong arguments.\n";

bool Print(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int WrongArguments(const std::string& why) {
  std::fprintf(stderr, "telvoro-resolve: %s\n%sTry 'telvoro-resolve --help' for more information.\n", why.c_str(),
               kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* address = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      return Print(kHelp) ? 0 : 1;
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

  const telvoro::Text player = telvoro::ResolvePlayerAddress(telvoro::Text::FromUtf8(address));
  if (player.empty()) return 1;
  return Print(player.ToUtf8() + '\n') ? 0 : 1;
}
