// The one reading of an address: its parts, the faults that make it none, and
// the two rules the browser and the windows take from it (a web address, an
// origin).

#include "web/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvoro {
namespace {

TEST(ParseAddress, PartsAsWrittenOrTheFault) {
  using E = AddressError;
  constexpr auto none = std::nullopt;
  const struct {
    std::string address;
    E error;
    const char* scheme = "";
    const char* host = "";
    std::optional<int> port = std::nullopt;
    const char* rest = "";
  } cases[] = {
      {"HTTP://Player.Example.COM:80/X?A=1#F", E::kNone, "http", "Player.Example.COM", 80, "/X?A=1#F"},
      {"https://h", E::kNone, "https", "h", none, "/"},
      {"http://h?q=/x", E::kNone, "http", "h", none, "/?q=/x"},  // the query begins the rest, not the host
      {"http://h#f", E::kNone, "http", "h", none, "/#f"},
      {"http://h/a/../b?x=1&y=%zz", E::kNone, "http", "h", none, "/a/../b?x=1&y=%zz"},  // no step taken out
      {"http://h/p a?q=x y", E::kNone, "http", "h", none, "/p a?q=x y"},
      {"http://h/a#b#c", E::kNone, "http", "h", none, "/a#b#c"},
      // An empty query is kept, as browsers keep it and a server is asked for
      // it; an empty fragment is dropped, as it names nothing. Either curl.
      {"http://h/x?", E::kNone, "http", "h", none, "/x?"},
      {"http://h?", E::kNone, "http", "h", none, "/?"},
      {"http://h/x#", E::kNone, "http", "h", none, "/x"},
      {"http://h/x?#", E::kNone, "http", "h", none, "/x?"},
      {"http://h:0443/", E::kNone, "http", "h", 443, "/"},
      {"http://h:0/", E::kNone, "http", "h", 0, "/"},
      {"http://h:/x", E::kNone, "http", "h", none, "/x"},  // an empty port is the scheme's
      {"http://user:pw@h:81/p", E::kNone, "http", "h", 81, "/p"},
      {"http://@h/", E::kNone, "http", "h", none, "/"},
      {"http://[::1]:47801/v.swf", E::kNone, "http", "[::1]", 47801, "/v.swf"},
      {"http://127.1/", E::kNone, "http", "127.0.0.1", none, "/"},  // as browsers read a short IPv4 address
      {"http://\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95/\xe8\xa7\x86", E::kNone, "http",
       "\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95", none, "/\xe8\xa7\x86"},
      {"telvoro-ruffle://ruffle/ruffle.js", E::kNone, "telvoro-ruffle", "ruffle", none, "/ruffle.js"},
      // An empty authority is no host, whatever follows it: curl and browsers
      // would take "etc" for the host here.
      {"https:///etc/passwd", E::kNone, "https", "", none, "/etc/passwd"},
      {"http://", E::kNone, "http", "", none, ""},
      {"file:///tmp/v.swf", E::kNone, "file", "", none, "/tmp/v.swf"},
      // Read leniently elsewhere, refused here.
      {"http:/h/x", E::kNotAbsolute},
      {"http:h", E::kNotAbsolute},
      {"http:\\\\h/", E::kNotAbsolute},
      {"about:blank", E::kNotAbsolute},
      {"data:text/html,x", E::kNotAbsolute},
      {"//h/x", E::kNotAbsolute},
      {"://h/", E::kNotAbsolute},
      {" http://h/", E::kNotAbsolute},
      {"1http://h/", E::kNotAbsolute},
      {"", E::kNotAbsolute},
      {"http://h:99x/", E::kBadPort},
      {"http://h:65536/", E::kBadPort},
      {"http://h:80:80/", E::kBadPort},
      {"http://a b/", E::kMalformed},
      {"http://h/\x01", E::kMalformed},
      {"http://h/v\njavascript:alert(1)", E::kMalformed},
      {std::string("http://h/\0x", 10), E::kMalformed},
      {"http://[::1/", E::kMalformed},
      {"http://?x", E::kMalformed},
      {"http://:80/", E::kMalformed},
      {"http://\\\\h/", E::kMalformed},
      {"http://h<x>/", E::kMalformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    AddressError error = E::kMalformed;
    const std::optional<Address> parsed = ParseAddress(c.address, &error);
    EXPECT_EQ(error, c.error);
    ASSERT_EQ(parsed.has_value(), c.error == E::kNone);
    if (!parsed) continue;
    EXPECT_EQ(parsed->scheme, c.scheme);
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->rest, c.rest);
  }
}

TEST(ParseAddress, AHugeAddressIsReadOrRefusedWhole) {
  const std::string path(1 << 20, 'x');
  const std::optional<Address> parsed = ParseAddress("http://h/" + path);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->rest.size(), path.size() + 1);
  // Past curl's bound an address is none at all, never a cut one.
  EXPECT_EQ(ParseAddress("http://h/" + std::string(9'000'000, 'x')), std::nullopt);
}

TEST(AddressScheme, AnyWellFormedSchemeOpaqueOrNot) {
  const struct {
    const char* address;
    const char* scheme;
  } cases[] = {
      {"About:Blank", "about"}, {"blob:http://h/0b5e-11", "blob"}, {"view-source:http://h/", "view-source"},
      {"a+b.c-d:x", "a+b.c-d"}, {"HTTPS://h/", "https"},         {"1a:x", ""},
      {":x", ""},               {"a b:x", ""},                     {"relative/path", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressScheme(c.address), c.scheme) << c.address;
}

// The rows where the rule of the windows and the rule of the browser read an
// address differently before there was one rule: the stricter reading holds.
TEST(IsWebAddress, AHostAfterAnHttpSchemeAndNothingAParserCouldDropOrSplitOn) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"http://player.youku.com/player.php/sid/XNDU2/v.swf", true},
      {"hTtPs://x/", true},
      {"http://[::1]:47801/v.swf", true},
      {"http://user@h/", true},
      {"http://", false},
      {"https:///etc/passwd", false},
      {"http://a b/v.swf", false},
      {"http://h/a b", false},
      {"http://h/\x7f", false},
      {"http://h:99x/", false},
      {"http://\\h/", false},
      {"http://?x", false},
      {"http://#x", false},
      {"http:/h/", false},
      {"ftp://h/", false},
      {"javascript:alert(1)//http://h/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

TEST(Origin, SchemeHostAndPortWithTheDefaultPortMadePlain) {
  const struct {
    const char* address;
    std::optional<std::string> origin;
  } cases[] = {
      {"http://h/v.swf?a=1", "http://h:80"},
      {"HTTP://Player.Example.COM:80/x", "http://player.example.com:80"},
      {"https://h", "https://h:443"},
      {"https://h:0443/a", "https://h:443"},
      {"http://h:8080#f", "http://h:8080"},
      {"http://user:pw@h:81/p", "http://h:81"},
      {"http://[::1]:47801/v.swf", "http://[::1]:47801"},
      {"http://[::1]/v.swf", "http://[::1]:80"},
      {"telvoro-ruffle://ruffle/ruffle.js", "telvoro-ruffle://ruffle"},
      {"http:///nohost", std::nullopt},
      {"http://h:8x/", std::nullopt},
      {"about:blank", std::nullopt},
      {"://h/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Origin(c.address), c.origin) << c.address;
  EXPECT_NE(Origin("http://h/"), Origin("https://h/"));
  EXPECT_NE(Origin("http://h:47801/"), Origin("http://h:47802/"));
}

TEST(ResolveReference, AsABrowserReadsALink) {
  const char* base = "https://v.example.com/watch/42?list=7#t";
  const struct {
    const char* reference;
    std::optional<std::string> address;
  } cases[] = {
      {"https://p.example/e/1", "https://p.example/e/1"},
      {"//p.example/e/1", "https://p.example/e/1"},
      {"/embed/42", "https://v.example.com/embed/42"},
      {"../embed/42", "https://v.example.com/embed/42"},
      {"embed?a=1", "https://v.example.com/watch/embed?a=1"},
      {"?x=1", "https://v.example.com/watch/42?x=1"},
      {"https://p.example/a b", "https://p.example/a%20b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveReference(base, c.reference), c.address) << c.reference;
  EXPECT_EQ(ResolveReference(base, std::string_view("/a\0b", 4)), std::nullopt);
}

TEST(IsLocalNetworkAddress, TheRanges) {
  for (const char* local : {"127.0.0.1", "127.255.0.9", "10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.1.1",
                            "169.254.1.1", "100.64.0.1", "0.0.0.0", "::1", "::", "fe80::1", "fd00::1", "fc00::1",
                            "::ffff:127.0.0.1", "::ffff:192.168.0.1"}) {
    EXPECT_TRUE(IsLocalNetworkAddress(local)) << local;
  }
  for (const char* outside : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "100.128.0.1", "2001:db8::1", "::ffff:8.8.8.8",
                              "localhost", "", "[::1]", "127.0.0.1:80"}) {
    EXPECT_FALSE(IsLocalNetworkAddress(outside)) << outside;
  }
}

TEST(SameSite, ByTheRegistrableDomain) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"www.youtube.com", "youtube.com", true},
      {"video.example.com", "API.Example.COM.", true},
      {"a.example.co.uk", "b.example.co.uk", true},
      {"example.co.uk", "other.co.uk", false},
      {"a.github.io", "b.github.io", false},  // a public suffix of its own
      {"example.com", "example.net", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"[::1]", "[::1]", true},
      {"localhost", "localhost", true},
      {"a.localhost", "b.localhost", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameSite(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(IsRefusedPort, TheBrowsersList) {
  for (int port : {0, 1, 25, 6000, 6666, 10080}) EXPECT_TRUE(IsRefusedPort(port)) << port;
  for (int port : {80, 443, 8080, 47801, 65535}) EXPECT_FALSE(IsRefusedPort(port)) << port;
}

}  // namespace
}  // namespace telvoro
