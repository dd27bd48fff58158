#pragma once
// Ruffle's files and our page assets reach the web process only through our
// own scheme, served by the UI process: where Ruffle is looked for, which
// addresses of the scheme name a file, and what type each is served with.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvoro::shell::ruffle {

// telvoro-ruffle://ruffle/ruffle.js: a file of the Ruffle directory.
// telvoro-ruffle://page/player.js: one of the program's page assets.
inline constexpr const char* kScheme = "telvoro-ruffle";
inline constexpr const char* kBaseAddress = "telvoro-ruffle://ruffle/";
inline constexpr const char* kPageAddress = "telvoro-ruffle://page/";

// The directories that may hold Ruffle (the npm package's files, ruffle.js at
// the top), most likely first: ruffle/ in each data directory (shell/data/data_dirs.h;
// the build tree's links to the sources' node_modules). TELVORO_RUFFLE_DIR,
// when set, is the only one.
std::vector<std::string> SearchPath();
// The first directory of the search path that holds ruffle.js.
std::optional<std::string> FindDirectory(const std::vector<std::string>& searchPath);

// The file name that an address of our scheme asks for ("ruffle.js",
// "0123abcd.wasm"), or nothing when it names anything but a plain file of the
// Ruffle directory (sub-directories, "..", hidden files, escapes).
std::optional<std::string> RequestedFile(std::string_view address);
// The same for a page asset ("player.js"), by the same rule.
std::optional<std::string> RequestedPageFile(std::string_view address);
// The content type to serve a file with; WebAssembly needs its own for
// streaming compilation.
std::string_view ContentType(std::string_view fileName);

}  // namespace telvoro::shell::ruffle
