// What a browser control lets a page reach: the answers that become a player
// page, the documents a view and its frames may show, the files of our scheme.

#include "shell/browser/navigation_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvoro::shell::navigation {
namespace {

// Each row runs IsMovieAnswer with its own status, headers and address and expects movie; the
// address in the first two rows shows the path does not matter once the type is Flash's.
TEST(IsMovieAnswer, OnlyAShownSuccessfulAnswerTypedAsFlash) {
  // none stands for a header that was not sent, unlike "" for a header sent empty; rows show both
  // give false.
  constexpr auto none = std::nullopt;
  const struct {
    int status;
    std::optional<std::string> type;
    std::optional<std::string> disposition;
    const char* address;
    bool movie;
  } cases[] = {
      {200, "application/x-shockwave-flash", none, "http://h/player.php/sid/X/v.swf", true},
      {200, "application/x-shockwave-flash", none, "http://h/loader?id=1", true},  // the type decides, not the path
      {200, "Application/X-Shockwave-Flash; charset=binary", none, "https://h/p", true},
      {200, " application/x-shockwave-flash ", none, "http://h/p", true},
      {200, "application/futuresplash", none, "http://h/p.spl", true},
      {200, "application/vnd.adobe.flash.movie", none, "http://h/v.swf", true},
      {203, "application/x-shockwave-flash", none, "http://h/v.swf", true},
      {200, "application/x-shockwave-flash", "inline", "http://h/v.swf", true},
      {200, "application/x-shockwave-flash", "Inline; filename=v.swf", "http://h/v.swf", true},
      // A file served as anything else is no movie, whatever its path: a
      // victim's upload, an image, a page.
      {200, "application/octet-stream", none, "http://h/uploads/v.swf", false},
      {200, none, none, "http://h/v.swf", false},
      {200, "", none, "http://h/v.swf", false},
      {200, "image/png", none, "http://h/avatar.swf", false},
      {200, "image/x-shockwave-flash", none, "http://h/v.swf", false},
      {200, "text/plain", none, "http://h/v.swf", false},
      {200, "text/html; charset=utf-8", none, "http://h/v.swf", false},
      {200, "application/x-shockwave-flash-evil", none, "http://h/v.swf", false},
      // Saved, not shown: an attachment, or a disposition nobody knows.
      {200, "application/x-shockwave-flash", "attachment", "http://h/v.swf", false},
      {200, "application/x-shockwave-flash", "ATTACHMENT; filename=\"v.swf\"", "http://h/v.swf", false},
      {200, "application/x-shockwave-flash", "something-else", "http://h/v.swf", false},
      // Not a success: an error page or a redirect's own body typed as Flash.
      {404, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      {500, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      {302, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      {199, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      {300, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      {0, "application/x-shockwave-flash", none, "http://h/v.swf", false},
      // Only web addresses have an origin to play in.
      {200, "application/x-shockwave-flash", none, "file:///tmp/v.swf", false},
      {200, "application/x-shockwave-flash", none, "data:application/x-shockwave-flash,FWS", false},
      {200, "application/x-shockwave-flash", none, "telvoro-ruffle://ruffle/v.swf", false},
      {200, "application/x-shockwave-flash", none, "http:v.swf", false},
  };
  // The failure message prints each header or a placeholder for an absent one, so a failing row
  // can be told apart from its near twins.
  for (const auto& c : cases) {
    EXPECT_EQ(IsMovieAnswer(c.status, c.type, c.disposition, c.address), c.movie)
        << c.status << " " << c.type.value_or("(no type)") << " " << c.disposition.value_or("(no disposition)") << " "
        << c.address;
  }
}

// Each address is checked against both rules at once; in every row where top is true, anyFrame is
// true as well. Mixed-case schemes and "about:blank" with a fragment show the checks ignore case.
// Addresses with no authority, no scheme or no text show the expected false for both rules.
TEST(Navigation, TopDocumentsAreWebPagesOrBlankAndFramesNeverFilesOrOurScheme) {
  const struct {
    const char* address;
    bool anyFrame;  // MayNavigate
    bool top;       // MayShowAtTop
  } cases[] = {
      {"http://h/page.html", true, true},
      {"HTTPS://h/v.swf?a=1", true, true},
      {"about:blank", true, true},
      {"About:Blank#x", true, true},
      {"about:srcdoc", true, false},
      {"blob:http://h/0b5e-11", true, false},
      {"data:text/html,<script>alert(1)</script>", true, false},
      {"data:image/png;base64,iVBORw0KGgo=", true, false},
      {"file:///etc/passwd", false, false},
      {"FILE:///home/user/.bashrc", false, false},
      {"telvoro-ruffle://ruffle/ruffle.js", false, false},
      {"telvoro-ruffle://ruffle/package.json", false, false},
      {"javascript:alert(1)", false, false},
      {"mailto:someone@example.com", false, false},
      {"apt:sl", false, false},
      {"tel:+8610", false, false},
      {"ftp://h/x", false, false},
      {"ws://h/socket", false, false},
      {"view-source:http://h/", false, false},
      {"webkit-pdfjs-viewer://pdfjs/web/viewer.html", false, false},
      {"http:/h/no-authority", false, false},
      {"://h/", false, false},
      {"relative/path", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayNavigate(c.address), c.anyFrame) << c.address;
    EXPECT_EQ(MayShowAtTop(c.address), c.top) << c.address;
  }
}

TEST(MayAskForLogin, OnlyTheGivenAddresssOwnHost) {
  const struct {
    const char* given;
    const char* host;
    bool asks;
  } cases[] = {
      {"http://player.youku.com/player.php/sid/X/v.swf", "player.youku.com", true},
      {"https://Player.Youku.COM:8443/v.swf", "player.youku.COM", true},
      {"http://user:pw@h:81/p", "h", true},
      {"http://[::1]:47801/v.swf", "::1", true},
      {"http://[::1]:47801/v.swf", "[::1]", true},
      {"http://127.0.0.1:47801/v.swf", "127.0.0.1", true},
      {"http://player.youku.com/v.swf", "evil.example", false},
      {"http://player.youku.com/v.swf", "youku.com", false},
      {"http://youku.com/v.swf", "player.youku.com", false},
      {"http://player.youku.com/v.swf", "", false},
      {"http://127.0.0.1:47801/v.swf", "127.0.0.2", false},
      {"", "player.youku.com", false},
      {"about:blank", "blank", false},
      {"file:///etc/passwd", "", false},
      {"telvoro-ruffle://ruffle/ruffle.js", "ruffle", false},
  };
  // The failure message names both the given address and the host, since the same given address
  // appears with several hosts.
  for (const auto& c : cases) EXPECT_EQ(MayAskForLogin(c.given, c.host), c.asks) << c.given << " " << c.host;
}

// Only three name shapes are accepted: exactly "ruffle.js", "core.ruffle.<lower alnum>.js" and
// "<lower alnum>.wasm". Source maps, package metadata, licences and other scripts of the package
// get no type.
TEST(RuffleFileType, RuffleItsChunksAndItsWebAssemblyOnly) {
  const struct {
    const char* name;
    // The expected type is compared as an optional string_view: nullopt equals only nullopt, and a
    // type matches by its text.
    std::optional<std::string_view> type;
  } cases[] = {
      {"ruffle.js", "text/javascript"},
      {"core.ruffle.c80159b526e567babaf5.js", "text/javascript"},
      {"core.ruffle.f000070ea72f8ae4fe3a.js", "text/javascript"},
      {"72a20ef1c0b8ceb37720.wasm", "application/wasm"},
      {"826bb0938097485a2c9d.wasm", "application/wasm"},
      {"package.json", std::nullopt},
      {"ruffle.js.map", std::nullopt},
      {"core.ruffle.c80159b526e567babaf5.js.map", std::nullopt},
      {"README.md", std::nullopt},
      {"LICENSE_MIT", std::nullopt},
      {"LICENSE_APACHE", std::nullopt},
      {"index.html", std::nullopt},
      {"other.js", std::nullopt},
      {"core.ruffle..js", std::nullopt},
      {"core.ruffle.a.b.js", std::nullopt},
      {".wasm", std::nullopt},
      {"RUFFLE.JS", std::nullopt},
      {"ruffle.js.bak", std::nullopt},
      {"", std::nullopt},
  };
  // The rows "core.ruffle..js", "core.ruffle.a.b.js", ".wasm" and "RUFFLE.JS" test the hash check
  // and case: an empty hash, a dot in the hash, an empty stem and upper case are each refused.
  for (const auto& c : cases) EXPECT_EQ(RuffleFileType(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace telvoro::shell::navigation
