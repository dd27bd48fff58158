// The page the player shows for what it could not load, and the ports that
// nothing connects to.

#include "shell/browser/load_failure.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace telvoro::shell::failure {
namespace {

TEST(FailurePage, NamesTheReasonAndTheAddressAsText) {
  const std::string page = Page(Kind::kRefused, "http://h:64999/v.swf?a=1&b=<i>\"x\"</i>'", "Connection refused");
  EXPECT_NE(page.find(std::string(Heading(Kind::kRefused))), std::string::npos);
  EXPECT_NE(page.find("http://h:64999/v.swf?a=1&amp;b=&lt;i&gt;&quot;x&quot;&lt;/i&gt;&#39;"), std::string::npos);
  EXPECT_NE(page.find("原因：Connection refused"), std::string::npos);
  // Nothing the server chose becomes markup.
  EXPECT_EQ(page.find("<i>"), std::string::npos);
}

TEST(FailurePage, EveryKindHasItsOwnHeading) {
  const Kind kinds[] = {Kind::kNoSuchHost, Kind::kRefused,    Kind::kRestrictedPort, Kind::kInsecure,
                        Kind::kTimedOut,   Kind::kPlayerGone, Kind::kNotShowable, Kind::kHttpStatus,
                        Kind::kOther};
  for (Kind a : kinds) {
    EXPECT_FALSE(Heading(a).empty());
    for (Kind b : kinds) {
      if (a != b) {
        EXPECT_NE(Heading(a), Heading(b));
      }
    }
  }
  // A video page that never came is not said to be the player's, and each
  // reason keeps a heading of its own.
  const Kind pageKinds[] = {Kind::kNoSuchHost, Kind::kRefused,    Kind::kInsecure,
                            Kind::kTimedOut,   Kind::kHttpStatus, Kind::kOther};
  for (Kind a : pageKinds) {
    const std::string heading(Heading(a, Whose::kVideoPage));
    EXPECT_NE(heading.find("视频网页"), std::string::npos) << heading;
    EXPECT_EQ(heading.find("播放器"), std::string::npos) << heading;
    for (Kind b : pageKinds) {
      if (a != b) {
        EXPECT_NE(Heading(a, Whose::kVideoPage), Heading(b, Whose::kVideoPage));
      }
    }
  }
  EXPECT_NE(Page(Kind::kRefused, "http://h/v.html", "", Whose::kVideoPage).find(Heading(Kind::kRefused, Whose::kVideoPage)),
            std::string::npos);
}

TEST(FailurePage, AHugeAddressIsCutWithoutHalvingACharacterOrKeepingControls) {
  std::string address = "http://h/";
  while (address.size() < 100000) address += "视频\n";
  const std::string page = Page(Kind::kOther, address, std::string(5000, 'e'));
  EXPECT_LT(page.size(), 3000u);
  EXPECT_EQ(page.find('\n'), std::string::npos);
  const std::size_t cut = page.find("\u2026");
  ASSERT_NE(cut, std::string::npos);
  // What stands before the ellipsis is whole UTF-8: a lead byte of three has its two followers.
  std::size_t lead = cut - 1;
  while ((static_cast<unsigned char>(page[lead]) & 0xC0) == 0x80) --lead;
  EXPECT_EQ(cut - lead, static_cast<unsigned char>(page[lead]) >= 0xE0 ? 3u : 1u);
}

TEST(FailurePage, AnErrorStatusIsNamedWithTheServersWords) {
  EXPECT_NE(Page(Kind::kHttpStatus, "http://h/v.html", StatusDetail(404, "Not Found")).find("原因：HTTP 404：Not Found"),
            std::string::npos);
  EXPECT_NE(Page(Kind::kHttpStatus, "http://h/v.html", StatusDetail(503, "")).find("原因：HTTP 503</p>"),
            std::string::npos);
}

TEST(FailurePage, NoDetailNoReasonLine) {
  EXPECT_EQ(Page(Kind::kTimedOut, "http://h/", "").find("原因"), std::string::npos);
}

TEST(FailureKind, EachErrorOfTheNetworkHasItsHeading) {
  const auto webkit = [](const char* domain) { return g_quark_from_static_string(domain); };
  const struct {
    GQuark domain;
    int code;
    Kind kind;
  } cases[] = {
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, Kind::kNoSuchHost},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, Kind::kNoSuchHost},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, Kind::kInsecure},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, Kind::kInsecure},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, Kind::kRefused},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, Kind::kRefused},
      {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, Kind::kRefused},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, Kind::kRefused},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, Kind::kRefused},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, Kind::kTimedOut},
      // Neither a network's nor a server's fault that the page can name.
      {G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, Kind::kOther},
      {G_IO_ERROR, G_IO_ERROR_FAILED, Kind::kOther},
      // WebKit's own domains, as WebKitGTK 4.1 names them and with the codes it gives.
      {webkit("WebKitPolicyError"), 103, Kind::kRestrictedPort},  // CANNOT_USE_RESTRICTED_PORT
      {webkit("WebKitPolicyError"), 100, Kind::kNotShowable},     // CANNOT_SHOW_MIME_TYPE
      {webkit("WebKitPolicyError"), 101, Kind::kOther},           // CANNOT_SHOW_URI: a scheme it has no loader for
      {webkit("WebKitPolicyError"), 199, Kind::kOther},           // FAILED
      // Its codes overlap GIO's: the domain decides, never the number alone.
      {webkit("WebKitNetworkError"), G_IO_ERROR_CONNECTION_REFUSED, Kind::kOther},
      {webkit("WebKitNetworkError"), 300, Kind::kOther},  // TRANSPORT
      {webkit("WebKitNetworkError"), 301, Kind::kOther},  // UNKNOWN_PROTOCOL
      {webkit("WebKitNetworkError"), 303, Kind::kOther},  // FILE_DOES_NOT_EXIST
      {webkit("WebKitNetworkError"), 399, Kind::kOther},  // FAILED
      {webkit("WebKitPluginError"), 299, Kind::kOther},   // FAILED
      {webkit("WebKitPluginError"), 201, Kind::kOther},   // CANNOT_LOAD_PLUGIN
      {webkit("WebKitDownloadError"), 499, Kind::kOther}, // NETWORK
      {webkit("WebKitDownloadError"), 103, Kind::kOther}, // a policy code in another domain
  };
  for (const auto& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(KindOf(error), c.kind) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
}

TEST(RestrictedPort, TheBadPortsOfWebAddressesOnly) {
  const struct {
    const char* address;
    bool restricted;
  } cases[] = {
      {"http://127.0.0.1:9/v.swf", true},
      {"https://h:25/", true},
      {"http://h:6000", true},
      {"http://h:10080/x", true},
      {"http://H:0009/x", true},
      {"http://h:99999/", true},
      {"http://h:8x/", true},
      {"http://[::1]:22/x", true},
      {"http://h/v.swf", false},  // 80
      {"https://h/v.swf", false},  // 443
      {"http://h:8080/", false},
      {"http://127.0.0.1:47801/player.php/sid/X/v.swf", false},
      {"http://h:64999/refused.swf", false},
      {"http://[::1]/x", false},
      {"about:blank", false},
      {"ftp://h:21/", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(RestrictedPort(c.address), c.restricted) << c.address;
}

}  // namespace
}  // namespace telvoro::shell::failure
