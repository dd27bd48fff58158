// The rules behind Flash in the browser controls: which answers are Flash, which
// files our scheme serves and how, where Ruffle is looked for, and the player page.

#include "shell/gtk/browser/page_assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <telvoro/config.h>

namespace telvoro::shell::ruffle {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PlayerPage, TheAddressStaysInsideItsScriptString) {
  const std::string hostile = "http://h/v.swf?a=1&b=\"x\"</script><script>alert(1)</script>'\\";
  for (const std::string& script : {PlayerPage(hostile), PlayScript(hostile)}) {
    EXPECT_EQ(script.find("</script><script>alert"), std::string::npos);
    EXPECT_EQ(script.find("\"x\""), std::string::npos);
    EXPECT_NE(script.find(R"("http://h/v.swf?a=1\u0026b=\u0022x\u0022\u003c/script\u003e)"), std::string::npos)
        << script;
    EXPECT_EQ(script.find("'\\"), std::string::npos);
  }
  // The page's own script elements, each closed once: settings, Ruffle, the
  // player, and the movie's address as data.
  EXPECT_EQ(Count(PlayerPage(hostile), "</script>"), 4u);
  EXPECT_EQ(Count(PlayerPage("http://h/v.swf"), "<script"), 4u);
  // The address is one call's argument, nothing else.
  EXPECT_EQ(Count(PlayScript(hostile), "telvoroPlayer.play("), 1u);
}

TEST(PlayerPage, UnicodeAndControlCharactersAreCarried) {
  const std::string page = PlayerPage("http://h/v.swf?t=\xe4\xb8\xad\n");
  EXPECT_NE(page.find("t=\xe4\xb8\xad\\u000a\"</script>"), std::string::npos) << page;
}

TEST(PlayerPage, SettingsComeBeforeRuffleWhichComesFromOurScheme) {
  const std::string settingsFile(PageAsset("ruffle_settings.js"));
  const std::string page = PlayerPage("http://h/v.swf");
  // The player page loads the settings, then Ruffle, from our scheme; every
  // frame gets the same settings before its own loader of Ruffle.
  const struct {
    std::string script;
    std::string settings;
  } cases[] = {{page, "telvoro-ruffle://page/ruffle_settings.js"}, {PageScript(), "RufflePlayer.config"}};
  for (const auto& c : cases) {
    const auto settings = c.script.find(c.settings);
    const auto ruffle = c.script.find("telvoro-ruffle://ruffle/ruffle.js");
    ASSERT_NE(settings, std::string::npos);
    ASSERT_NE(ruffle, std::string::npos);
    EXPECT_LT(settings, ruffle);
  }
  for (const char* setting : {R"(autoplay: "on")", R"(unmuteOverlay: "hidden")", "splashScreen: false",
                              R"(publicPath: "telvoro-ruffle://ruffle/")"}) {
    EXPECT_NE(settingsFile.find(setting), std::string::npos) << setting;
    EXPECT_NE(PageScript().find(setting), std::string::npos) << setting;
  }
  EXPECT_NE(page.find(R"(src="telvoro-ruffle://page/player.js")"), std::string::npos);
}

TEST(PageAssets, OurSchemeServesOnlyWhatThePlayerPageLoads) {
  const struct {
    const char* name;
    bool served;
  } cases[] = {
      {"player.js", true},   {"ruffle_settings.js", true}, {"page.js", false}, {"toolkit.css", false},
      {"player.html", false}, {"../player.html", false},     {"", false},
  };
  for (const auto& c : cases) {
    gint64 size = -1;
    GInputStream* stream = OpenServedAsset(c.name, &size);
    EXPECT_EQ(stream != nullptr, c.served) << c.name;
    if (!stream) continue;
    EXPECT_EQ(static_cast<std::size_t>(size), PageAsset(std::string("page/") + c.name).size()) << c.name;
    EXPECT_GT(size, 0) << c.name;
    g_object_unref(stream);
  }
}

TEST(PageScript, CarriesNoRuffle) {
  // Every frame of every page runs it: Ruffle itself is loaded only where it is needed.
  EXPECT_LT(PageScript().size(), 8000u);
  EXPECT_EQ(PageScript().find("RuffleInstanceBuilder"), std::string::npos);
}

}  // namespace
}  // namespace telvoro::shell::ruffle
