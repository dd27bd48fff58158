// Where a program in the build tree finds its data: the build tree's
// share/telvoro, linked to the sources, then the configured prefix. (The
// installed layout is the package check's: it runs the unpacked program with
// the sources hidden.)

#include "shell/data/data_dirs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace telvoro::shell
