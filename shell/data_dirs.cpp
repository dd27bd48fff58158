/*
 * Lists where the program's data lie by walking up from the running executable's folder, read from
 * /proc/self/exe, until some folder has share/telvoro beside it, then adds the configured install
 * directory. FindDataFile looks through that list in order and returns the first regular file
 * found.
 */
#include "shell/data_dirs.h"

#include <filesystem>
#include <system_error>

#include <telvoro/config.h>

namespace telvoro::shell {
namespace fs = std::filesystem;

std::vector<std::string> DataDirectories() {
  std::vector<std::string> places;
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    // From the folder of the program up: the first that has share/telvoro beside it.
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      const fs::path data = dir.parent_path() / "share" / "telvoro";
      if (fs::is_directory(data, error)) {
        places.push_back(data.lexically_normal().string());
        break;
      }
      // The parent of "/" is "/" itself, so without this check the walk up would never end.
      if (dir == dir.parent_path()) break;
    }
  }
  const std::string installed = fs::path(config::kInstallDataDir).lexically_normal().string();
  // Leaves out the installed directory when the walk already found it, so it is never listed
  // twice.
  if (places.empty() || places.front() != installed) places.push_back(installed);
  return places;
}

std::string FindDataFile(const std::string& name) {
  for (const std::string& dir : DataDirectories()) {
    const fs::path file = fs::path(dir) / name;
    std::error_code error;
    if (fs::is_regular_file(file, error)) return file.string();
  }
  return {};
}

}  // namespace telvoro::shell
