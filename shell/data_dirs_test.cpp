// Where a program in the build tree finds its data: the build tree's
// share/telvoro, linked to the sources, then the configured prefix. (The
// installed layout is the package check's: it runs the unpacked program with
// the sources hidden.)

#include "shell/data_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace telvoro::shell
