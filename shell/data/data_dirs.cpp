#include "shell/data/data_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include <telvoro/config.h>

namespace telvoro::shell {
namespace fs = std::filesystem;

namespace {

bool IsUnder(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> DataDirectoriesOf(const std::string& program) {
  std::vector<std::string> places;
  std::error_code error;
  // Two layouts only: the build tree that made the program, and <prefix>/bin
  // of an installed one. No folder further up: a program copied to a place
  // that others may write to, such as a temporary folder, must not take what
  // they planted higher up, since Ruffle from there would go into every page.
  const std::string installed = fs::path(config::kInstallDataDir).lexically_normal().string();
  const fs::path exe = fs::path(program).lexically_normal();
  const fs::path tree = fs::path(config::kBuildTree).lexically_normal();
  fs::path data;
  if (program.empty()) return {installed};
  if (IsUnder(exe, tree) || IsUnder(exe, fs::weakly_canonical(tree, error))) {
    data = fs::path(config::kBuildTree) / "share" / "telvoro";
  } else if (exe.parent_path().filename() == "bin") {
    data = exe.parent_path().parent_path() / "share" / "telvoro";
  }
  if (!data.empty() && fs::is_directory(data, error)) places.push_back(data.string());
  if (places.empty() || places.front() != installed) places.push_back(installed);
  // What a data folder holds (Ruffle) goes into every page: one that somebody
  // else may have written to is no data folder.
  std::erase_if(places, [](const std::string& place) {
    std::error_code missing;
    if (!fs::exists(place, missing)) return false;  // nothing to take from it
    const std::string why = WhyNotADataFolder(place, static_cast<unsigned>(geteuid()));
    if (why.empty()) return false;
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard held(lock);
    if (said.insert(place).second) {
      std::fprintf(stderr, "telvoro: not taking data (Ruffle) from %s: %s\n", place.c_str(), why.c_str());
    }
    return true;
  });
  return places;
}

std::string WhyNotADataFolder(const std::string& folder, unsigned user) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error) return "it cannot be found";
  fs::path at;
  std::vector<fs::path> chain;
  for (const fs::path& part : real) chain.push_back(at /= part);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    struct stat st {};
    if (lstat(chain[k].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return chain[k].string() + " is no folder";
    if (st.st_uid != 0 && st.st_uid != user) return chain[k].string() + " belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ((st.st_mode & S_ISVTX) == 0 || k + 1 == chain.size())) {
      return chain[k].string() + " is writable by others";
    }
  }
  return {};
}

std::vector<std::string> DataDirectories() {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return DataDirectoriesOf(error ? std::string() : exe.string());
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
