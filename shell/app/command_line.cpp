#include "shell/app/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include <telvoro/config.h>

#include "shell/logic/handed_address.h"

namespace telvoro::shell {
namespace {

constexpr char kUsage[] = "usage: telvoro [--display=DISPLAY] [OPTION...] [ADDRESS]\n";

int WrongArguments(const char* why) {
  std::fprintf(stderr, "telvoro: %s\n%sTry 'telvoro --help' for more information.\n", why, kUsage);
  return 2;
}

}  // namespace

std::optional<int> ReadCommandLine(int* argc, char*** argv, std::string* address) {
  address->clear();
  // The name that GTK's option group hands on to the windows' class (WM_CLASS
  // "Telvoro"), whatever name the program was started under.
  g_set_prgname("telvoro");
  gboolean version = FALSE;
  GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext* context = g_option_context_new("[ADDRESS]");
  g_option_context_set_summary(context,
                               "A compact video player above all other windows: paste the address of a\n"
                               "Youku, Tudou or LeTV video page and press Enter. F10 takes away or gives\n"
                               "back the window's frame, F11 hides or shows the address bar.\n"
                               "\n"
                               "An ADDRESS is played once the program has started, as if typed into the\n"
                               "box. When Telvoro already runs on this desktop, that window comes forward\n"
                               "and plays it, and this start ends at once.");
  g_option_context_add_main_entries(context, entries, nullptr);
  // FALSE: no display is opened while reading; the toolkit opens it.
  g_option_context_add_group(context, gtk_get_option_group(FALSE));
  // GLib takes "--version=1" as "--version", silently dropping the value.
  for (int i = 1; i < *argc && std::string_view((*argv)[i]) != "--"; ++i) {
    if (std::string_view((*argv)[i]).starts_with("--version=")) {
      g_option_context_free(context);
      return WrongArguments("option --version takes no value");
    }
  }
  GError* error = nullptr;
  // --help, --help-gtk and --help-all print on standard output and exit 0 in here.
  const bool parsed = g_option_context_parse(context, argc, argv, &error);
  g_option_context_free(context);
  if (!parsed) {
    const int code = WrongArguments(error ? error->message : "wrong arguments");
    g_clear_error(&error);
    return code;
  }
  if (version) {
    std::printf("telvoro %s\n", config::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const AddressArguments given = AddressFromArguments(std::vector<std::string>(*argv + 1, *argv + *argc));
  if (!given.wrong.empty()) return WrongArguments(given.wrong.c_str());
  *address = given.address;
  *argc = 1;
  return std::nullopt;
}

}  // namespace telvoro::shell
