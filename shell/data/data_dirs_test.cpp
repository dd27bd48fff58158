// Where a program in the build tree finds its data: the build tree's
// share/telvoro, linked to the sources, then the configured prefix. (The
// installed layout is the package check's: it runs the unpacked program with
// the sources hidden.)

#include "shell/data/data_dirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <telvoro/config.h>
#include <telvoro/test_paths.h>

namespace telvoro::shell {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectories, TheBuildTreesDataThenThePrefix) {
  const std::vector<std::string> dirs = DataDirectories();
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], (fs::path(config::kBinaryDir) / "share/telvoro").string());
  EXPECT_EQ(dirs[1], config::kInstallDataDir);
}

TEST(FindDataFile, TheSourcesPicturesThroughTheBuildTreeAndNothingElse) {
  for (const char* picture : {"tutorial-step1.png", "tutorial-step2.png", "telvoro.png"}) {
    const std::string found = FindDataFile(picture);
    EXPECT_EQ(found, (fs::path(config::kBinaryDir) / "share/telvoro" / picture).string());
    EXPECT_TRUE(fs::equivalent(found, fs::path(config::kSourceDir) / "shell/assets" / picture)) << picture;
  }
  for (const char* missing : {"no-such-picture.png", "", "ruffle"}) EXPECT_EQ(FindDataFile(missing), "") << missing;
}

// Where a program copied out of its place looks: share/telvoro beside its bin/,
// or in the build tree that made it, and never in a folder further up, which anybody may
// have written to (a program copied to /tmp/x/bin must not read /tmp/share).
TEST(DataDirectoriesOf, OnlyBesideItsBinOrInTheBuildTreeNeverFurtherUp) {
  const fs::path root = fs::temp_directory_path() / ("data_dirs_test." + std::to_string(::getpid()));
  const auto plant = [&](const fs::path& data) {
    fs::create_directories(root / data / "ruffle");
    std::ofstream(root / data / "ruffle" / "ruffle.js") << "// planted\n";
    return (root / data).string();
  };
  plant("share/telvoro");
  const std::string prefix = plant("prefix/share/telvoro");
  plant("y/x/share/telvoro");
  fs::create_directories(root / "prefix/bin");
  // Somebody else's build tree, as CMake leaves it, is no build tree of ours.
  plant("build/share/telvoro");
  std::ofstream(root / "build/CMakeCache.txt") << "# planted\n";
  const std::string installed = fs::path(config::kInstallDataDir).lexically_normal().string();
  const std::string built = (fs::path(config::kBinaryDir) / "share/telvoro").string();
  const struct {
    fs::path program;
    std::vector<std::string> dirs;
  } cases[] = {
      {root / "prefix/bin/telvoro", {prefix, installed}},
      {root / "x/bin/telvoro", {installed}},
      {root / "x/y/z/bin/telvoro", {installed}},
      {root / "y/x/z/telvoro", {installed}},
      {root / "prefix/bin/sub/telvoro", {installed}},
      {root / "telvoro", {installed}},
      {root / "build/shell/app/telvoro", {installed}},
      {fs::path(config::kBinaryDir) / "shell/app/telvoro", {built, installed}},
      {fs::path(config::kBinaryDir) / "shell/browser/browser_test", {built, installed}},
      {"", {installed}},
  };
  for (const auto& c : cases) EXPECT_EQ(DataDirectoriesOf(c.program.string()), c.dirs) << c.program;
  fs::remove_all(root);
}

// Data are taken only from a folder that nobody else may have written to, nor
// any folder above it, links resolved: a program copied to X/bin, where others
// may write to X, must not take a Ruffle planted in X/share/telvoro; under a
// sticky folder (as /tmp, where the package check unpacks) a folder of the
// user's own still counts.
TEST(DataDirectoriesOf, OnlyFromFoldersNobodyElseMayWriteTo) {
  const bool root = ::geteuid() == 0;
  constexpr unsigned kSomebodyElse = 65534;
  const fs::path base = fs::temp_directory_path() / ("data_dirs_owners." + std::to_string(::getpid()));
  fs::create_directories(base);
  fs::permissions(base, fs::perms(0755));
  using fs::perms;
  const auto mode = [](const fs::path& folder, perms p) {
    fs::create_directories(folder);
    fs::permissions(folder, p);
  };
  const auto owner = [](const fs::path& folder) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), kSomebodyElse, kSomebodyElse), 0);
  };
  const struct {
    std::string name;
    fs::path prefix;  // of the program at prefix/bin/telvoro, its data at prefix/share/telvoro
    std::function<void()> make;
    bool taken;
    bool needsRoot;
  } cases[] = {
      {"a folder of the user's own", base / "own", [] {}, true, false},
      {"a folder others may write to", base / "open/p", [&] { mode(base / "open", perms(0777)); }, false, false},
      {"a folder its group may write to", base / "group/p", [&] { mode(base / "group", perms(0775)); }, false, false},
      {"a sticky folder others may write to", base / "sticky/p",
       [&] { mode(base / "sticky", perms(0777) | perms::sticky_bit); }, true, false},
      {"the data folder itself sticky and open", base / "s/p",
       [&] { mode(base / "s/p/share/telvoro", perms(0777) | perms::sticky_bit); }, false, false},
      {"a link into a folder others may write to", base / "linked",
       [&] {
         mode(base / "open2", perms(0777));
         fs::create_directories(base / "open2/share/telvoro/ruffle");
         fs::create_directories(base / "linked");
         fs::create_directory_symlink(base / "open2/share", base / "linked/share");
       },
       false, false},
      {root ? "a folder of another user" : "a folder of another user (skipped: needs root to make one)",
       base / "theirs/p", [&] { owner(base / "theirs"); }, false, true},
      {root ? "a sticky folder, the folder below it another user's"
            : "a sticky folder, the folder below it another user's (skipped: needs root)",
       base / "sticky2/p",
       [&] {
         mode(base / "sticky2", perms(0777) | perms::sticky_bit);
         owner(base / "sticky2/p");
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    fs::create_directories(c.prefix / "bin");
    c.make();
    fs::create_directories(c.prefix / "share/telvoro/ruffle");
    std::ofstream(c.prefix / "share/telvoro/ruffle/ruffle.js") << "// planted\n";
    const std::string data = (c.prefix / "share/telvoro").string();
    const std::vector<std::string> dirs = DataDirectoriesOf((c.prefix / "bin/telvoro").string());
    EXPECT_EQ(std::find(dirs.begin(), dirs.end(), data) != dirs.end(), c.taken);
    EXPECT_EQ(WhyNotADataFolder(data, ::geteuid()).empty(), c.taken);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace telvoro::shell
