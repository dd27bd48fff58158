/*
 * Turns addresses of the custom scheme into bare file names for the Ruffle directory or the page
 * assets, finds the directory that holds Ruffle, and picks the content type each file is served
 * with. Both address lookups share one filter, so a name they return is a single plain file name
 * that can be joined to a directory.
 */
#include "shell/browser/ruffle_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/browser/ascii.h"
#include "shell/data/data_dirs.h"

namespace telvoro::shell::ruffle {

namespace {

namespace fs = std::filesystem;

// An address shorter than base fails the prefix test because substr clamps to its length. Query
// and fragment are cut first, so "x.wasm#y" gives "x.wasm". Only ASCII letters, digits, '.', '_'
// and '-' pass, which rejects '/', '\\' and '%' escapes. A leading dot rules out "." and "..".
std::optional<std::string> PlainFileUnder(std::string_view base, std::string_view address) {
  if (address.substr(0, base.size()) != base) return std::nullopt;
  std::string_view name = address.substr(base.size());
  name = name.substr(0, name.find_first_of("?#"));
  if (name.empty() || name.front() == '.') return std::nullopt;
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
  if (!plain) return std::nullopt;
  return std::string(name);
}

}  // namespace

std::vector<std::string> SearchPath() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("TELVORO_RUFFLE_DIR"); dir && *dir) return {dir};
  std::vector<std::string> path;
  for (const std::string& data : DataDirectories()) path.push_back((fs::path(data) / "ruffle").string());
  return path;
}

std::optional<std::string> FindDirectory(const std::vector<std::string>& searchPath) {
  for (const std::string& dir : searchPath) {
    std::error_code error;
    // The error_code overload returns false instead of throwing for a missing directory. A
    // directory named ruffle.js is not a regular file.
    if (fs::is_regular_file(fs::path(dir) / "ruffle.js", error)) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> RequestedFile(std::string_view address) { return PlainFileUnder(kBaseAddress, address); }

std::optional<std::string> RequestedPageFile(std::string_view address) {
  return PlainFileUnder(kPageAddress, address);
}

std::string_view ContentType(std::string_view fileName) {
  using ascii::EndsWith;
  const std::string name = ascii::Lower(fileName);
  // Suffix checks run in this order on the lowercased name, so "ruffle.js.map" is JSON and
  // "X.WASM" is WebAssembly.
  if (EndsWith(name, ".js") || EndsWith(name, ".mjs")) return "text/javascript";
  if (EndsWith(name, ".wasm")) return "application/wasm";
  if (EndsWith(name, ".json") || EndsWith(name, ".map")) return "application/json";
  if (EndsWith(name, ".html")) return "text/html";
  if (EndsWith(name, ".css")) return "text/css";
  if (EndsWith(name, ".md") || name.starts_with("license")) return "text/plain";
  return "application/octet-stream";
}

}  // namespace telvoro::shell::ruffle
