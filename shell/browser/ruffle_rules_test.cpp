// The rules behind Flash in the browser controls: which answers are Flash, which
// files our scheme serves and how, where Ruffle is looked for, and the string
// that carries a movie's address into a page.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <telvoro/config.h>
#include <telvoro/test_paths.h>

#include "shell/browser/ruffle_files.h"
#include "shell/browser/script_text.h"

namespace telvoro::shell::ruffle {
namespace {

namespace fs = std::filesystem;

// Accepted names come back without the base, the query or the fragment. Every rejected form must
// give nothing: traversal, escaped dots, sub-directories, backslashes, another host, a missing
// "//" and the empty string.
TEST(RequestedFile, OnlyPlainFilesOfTheRuffleDirectory) {
  const std::string base = kBaseAddress;
  EXPECT_EQ(RequestedFile(base + "ruffle.js"), "ruffle.js");
  EXPECT_EQ(RequestedFile(base + "core.ruffle.c80159b526e567babaf5.js?v=1"), "core.ruffle.c80159b526e567babaf5.js");
  EXPECT_EQ(RequestedFile(base + "72a20ef1c0b8ceb37720.wasm#x"), "72a20ef1c0b8ceb37720.wasm");
  EXPECT_EQ(RequestedFile(base + "LICENSE_MIT"), "LICENSE_MIT");
  for (const std::string& bad : {
           base,
           base + "..",
           base + "../ruffle.js",
           base + "..%2fetc%2fpasswd",
           base + "%2e%2e/x",
           base + ".hidden",
           base + "sub/ruffle.js",
           base + "/etc/passwd",
           base + "a\\b.js",
           base + "?ruffle.js",
           std::string("telvoro-ruffle://other/ruffle.js"),
           std::string("telvoro-ruffle:ruffle.js"),
           std::string("http://ruffle/ruffle.js"),
           std::string(),
       }) {
    // The bad address is streamed so that a failure names it.
    EXPECT_EQ(RequestedFile(bad), std::nullopt) << bad;
  }
}

// The page base follows the same rule. A page asset's name under the Ruffle base is refused, and
// so is the page base without its trailing slash.
TEST(RequestedPageFile, OnlyPlainFilesUnderThePageAddressByTheSameRule) {
  const std::string base = kPageAddress;
  EXPECT_EQ(RequestedPageFile(base + "player.js"), "player.js");
  EXPECT_EQ(RequestedPageFile(base + "ruffle_settings.js?x#y"), "ruffle_settings.js");
  for (const std::string& bad : {base, base + "..", base + "../player.js", base + ".hidden", base + "sub/player.js",
                                 base + "%2e%2e/x", std::string(kBaseAddress) + "player.js",
                                 std::string("telvoro-ruffle://page"), std::string()}) {
    EXPECT_EQ(RequestedPageFile(bad), std::nullopt) << bad;
  }
  // Each address names a file of one place only.
  EXPECT_EQ(RequestedFile(base + "player.js"), std::nullopt);
}

// Suffixes are matched without regard to case, and the last suffix decides, so a script's source
// map is JSON.
TEST(ContentType, WebAssemblyAndScriptsGetTheirOwn) {
  EXPECT_EQ(ContentType("ruffle.js"), "text/javascript");
  EXPECT_EQ(ContentType("core.ruffle.0123.js"), "text/javascript");
  EXPECT_EQ(ContentType("72a20ef1c0b8ceb37720.wasm"), "application/wasm");
  EXPECT_EQ(ContentType("X.WASM"), "application/wasm");
  EXPECT_EQ(ContentType("ruffle.js.map"), "application/json");
  EXPECT_EQ(ContentType("package.json"), "application/json");
  EXPECT_EQ(ContentType("LICENSE_MIT"), "text/plain");
  EXPECT_EQ(ContentType("something.bin"), "application/octet-stream");
}

// Clears TELVORO_RUFFLE_DIR for each test and restores it afterwards. Each test gets a scratch
// directory named by the process id, which TearDown removes.
class SearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // saved_ stays empty when the variable was unset, so TearDown unsets it again instead of
    // setting it to a blank value.
    if (const char* dir = std::getenv("TELVORO_RUFFLE_DIR")) saved_ = dir;
    unsetenv("TELVORO_RUFFLE_DIR");
    root_ = fs::temp_directory_path() / ("ruffle_test." + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (saved_) {
      setenv("TELVORO_RUFFLE_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("TELVORO_RUFFLE_DIR");
    }
    fs::remove_all(root_);
  }
  // Creates a directory under root_, adds a ruffle.js file when withRuffle is set, and returns the
  // directory's path.
  std::string Dir(const std::string& name, bool withRuffle) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    if (withRuffle) std::ofstream(dir / "ruffle.js") << "// ruffle\n";
    return dir.string();
  }

  std::optional<std::string> saved_;
  fs::path root_;
};

// Expects exactly two entries. The first is a symbolic link in the build tree that leads to the
// package in the source tree.
TEST_F(SearchPathTest, FromTheBuildTreeTheSourceTreeComesFirstThenThePrefix) {
  const auto path = SearchPath();
  ASSERT_EQ(path.size(), 2u);
  // The build tree's share/telvoro/ruffle, which is the source tree's package.
  EXPECT_EQ(path[0], (fs::path(config::kBinaryDir) / "share/telvoro/ruffle").string());
  EXPECT_EQ(fs::read_symlink(path[0]), fs::path(config::kSourceDir) / "node_modules/@ruffle-rs/ruffle");
  EXPECT_EQ(path[1], (fs::path(config::kInstallDataDir) / "ruffle").string());
}

// A non-empty value replaces the whole search path, while an empty one leaves the two defaults.
TEST_F(SearchPathTest, TheEnvironmentNamesTheOnlyPlace) {
  setenv("TELVORO_RUFFLE_DIR", "/somewhere/ruffle", 1);
  EXPECT_EQ(SearchPath(), std::vector<std::string>{"/somewhere/ruffle"});
  setenv("TELVORO_RUFFLE_DIR", "", 1);  // set but empty: as if unset
  EXPECT_EQ(SearchPath().size(), 2u);
}

// The order of the list decides. Missing or empty directories are passed over, and an empty list
// finds nothing.
TEST_F(SearchPathTest, FindDirectoryTakesTheFirstThatHoldsRuffle) {
  const std::string empty = Dir("empty", false), a = Dir("a", true), b = Dir("b", true);
  const std::string missing = (root_ / "missing").string();
  EXPECT_EQ(FindDirectory({missing, empty, a, b}), a);
  EXPECT_EQ(FindDirectory({b, a}), b);
  EXPECT_EQ(FindDirectory({missing, empty}), std::nullopt);
  EXPECT_EQ(FindDirectory({}), std::nullopt);
  // A directory called ruffle.js is no Ruffle.
  fs::create_directories(root_ / "odd" / "ruffle.js");
  EXPECT_EQ(FindDirectory({(root_ / "odd").string()}), std::nullopt);
}

TEST(ScriptString, EscapesWhatCouldEndTheStringOrTheScriptElement) {
  const struct {
    const char* text;
    const char* literal;
  } cases[] = {
      {"http://h/v.swf?a=1", R"("http://h/v.swf?a=1")"},
      {"a\"b\\c'd", R"("a\u0022b\u005cc\u0027d")"},
      {"</script><!--&", R"("\u003c/script\u003e\u003c!--\u0026")"},
      {"t=\xe4\xb8\xad\n\t", "\"t=\xe4\xb8\xad\\u000a\\u0009\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptString(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace telvoro::shell::ruffle
