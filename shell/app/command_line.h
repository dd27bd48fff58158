#pragma once
// The program's command line: --help, --version, GTK's own options and one
// address.

#include <optional>
#include <string>

namespace telvoro::shell {

// Reads the command line before any display is opened, so that --help and
// --version work without one. GTK's options (--display=DISPLAY, --gtk-module,
// --class, --name, ...; listed by --help-gtk) are read here with GTK's own
// option group and take effect when the toolkit starts. On return argv holds
// the program name only, *address the address to play (UTF-8, empty: none;
// AddressFromArguments) and the result is empty: the program goes on. Else the
// result is the exit code: 0 after --help or --version (printed on standard
// output), 2 after an unknown option, a missing option value or arguments that
// are no one address (a usage line on standard error).
std::optional<int> ReadCommandLine(int* argc, char*** argv, std::string* address);

}  // namespace telvoro::shell
