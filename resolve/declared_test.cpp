// What a page declares of its player, read as a browser reads it, and the
// hostile declarations that must give nothing (or the next one).

#include "resolve/declared.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "resolve/resolve.h"
#include <telvoro/config.h>

#include "text/text.h"
#include "web/testing/loopback_server.h"

namespace telvoro::internal {
namespace {

using testing::CannedReply;
using testing::HttpResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;

// The address every table case is read from. Relative declarations resolve against it, so
// "../embed/42?a=1" from /watch/42 gives /embed/42?a=1, and a declaration of this same address,
// even with a fragment added, is passed over.
constexpr const char* kPage = "https://video.example.com/watch/42?list=7";

// The empty second field names no encoding from the server, and false marks a page from outside,
// so loopback and private addresses it declares are refused.
PageOrigin Public(std::string address = kPage) { return {std::move(address), "", false}; }

// Names never reach a name server here: the few the cases use stand for
// themselves.
bool TestHostIsLocal(std::string_view host, const std::atomic<bool>*) {
  // Only this one name is answered as local and the cancel flag is ignored. The loopback, private
  // and localhost hosts in the table are therefore refused by the code under test without help
  // from this function.
  return host == "intranet.example.com";
}

// Wraps tags in the head of a small complete document with a body, since meta declarations count
// only in the head.
std::string Head(const std::string& tags) { return "<!DOCTYPE html><html><head><title>v</title>" + tags + "</head><body><p>x</p></body></html>"; }

struct Case {
  const char* name;
  std::string page;
  std::string expected;  // empty: no player
  // Defaults to kNone, matching an empty expected address.
  PlayerSource source = PlayerSource::kNone;
  // The oEmbed address the page should yield, left empty when there is none.
  std::string oembed = {};
};

// Each case is a page read from kPage, and which declaration wins shows the ranking. In the first
// case twitter:player t1 beats the earlier og:video:url e1 and the JSON-LD j1, and oEmbed stays
// empty because a player was found. Among og:video groups (an og:video or og:video:url, then the
// type and secure_url after it), a text/html page beats a typed media file, which beats Flash,
// which beats an untyped address. Types match regardless of case or parameters, a secure_url
// replaces its group's address, and tags before any og:video are dropped.
std::vector<Case> Cases() {
  // 1100 KiB of blanks pads one JSON-LD block past 1 MiB, so that block is skipped and the next
  // block's address d wins.
  const std::string big(1100 * 1024, ' ');
  std::string deep;
  // Ten thousand brackets that are never closed: a block too deep to read must be passed over so
  // the next block's address c is still found.
  for (int i = 0; i < 10000; ++i) deep += "[";
  // A rejected declaration yields to the next one, even one of a lower-ranked kind. Rejected are
  // schemes other than http and https in any case, the page's own address, an empty one, loopback,
  // private, link-local, IPv4-mapped and single-number hosts, names TestHostIsLocal calls local,
  // and an over-long address. Meta tags count only in the head, but JSON-LD and microdata count in
  // the body too. @graph, arrays of types and the full schema.org type name are accepted, and a
  // JSON-LD block that is broken, too deep or over 1 MiB is skipped.
  return {
      // Modelled on a video site's watch page: every kind at once, the embed page first.
      {"all kinds", Head(R"(<meta property="og:video:url" content="https://www.video.example/embed/e1">
        <meta property="og:video:secure_url" content="https://www.video.example/embed/e1">
        <meta property="og:video:type" content="text/html">
        <meta name="twitter:player" content="https://www.video.example/embed/t1">
        <link rel="alternate" type="application/json+oembed" href="https://video.example.com/oembed?u=42">
        <script type="application/ld+json">{"@type":"VideoObject","embedUrl":"https://www.video.example/embed/j1"}</script>)"),
       "https://www.video.example/embed/t1", PlayerSource::kTwitterPlayer},
      {"twitter:player as a property, in value=",
       Head(R"(<meta property="twitter:player" value="https://p.example/e/2">)"), "https://p.example/e/2",
       PlayerSource::kTwitterPlayer},
      // Modelled on a hosting platform's page: a file, its embed page, then its Flash player.
      {"og: the embed page of several", Head(R"(<meta property="og:video" content="https://cdn.example/a.mp4">
        <meta property="og:video:type" content="video/mp4">
        <meta property="og:video:url" content="http://cdn.example/embed?id=1">
        <meta property="og:video:secure_url" content="https://cdn.example/embed?id=1">
        <meta property="og:video:type" content="text/html">
        <meta property="og:video:url" content="https://cdn.example/p.swf">
        <meta property="og:video:type" content="application/x-shockwave-flash">)"),
       "https://cdn.example/embed?id=1", PlayerSource::kOgVideo},
      {"og: a file before Flash and before no type", Head(R"(<meta property="og:video" content="https://cdn.example/p.swf">
        <meta property="og:video:type" content="application/x-shockwave-flash">
        <meta property="og:video" content="https://cdn.example/plain">
        <meta property="og:video" content="https://cdn.example/a.m3u8">
        <meta property="og:video:type" content="application/x-mpegURL">)"),
       "https://cdn.example/a.m3u8", PlayerSource::kOgVideo},
      {"og: Flash before no type", Head(R"(<meta property="og:video" content="https://cdn.example/plain">
        <meta property="og:video" content="https://cdn.example/p.swf">
        <meta property="og:video:type" content="application/x-shockwave-flash">)"),
       "https://cdn.example/p.swf", PlayerSource::kOgVideo},
      {"og: what comes before any video is ignored", Head(R"(<meta property="og:video:secure_url" content="https://x.example/stray">
        <meta property="og:video:type" content="text/html"><meta property="og:video" content="https://cdn.example/v">)"),
       "https://cdn.example/v", PlayerSource::kOgVideo},
      {"og: an empty og:video takes the next address", Head(R"(<meta property="og:video" content=" ">
        <meta property="og:video:type" content="text/html"><meta property="og:video:url" content="https://cdn.example/e">)"),
       "https://cdn.example/e", PlayerSource::kOgVideo},
      {"og: a type with parameters, in capitals", Head(R"(<meta property="og:video" content="https://cdn.example/f">
        <meta property="og:video" content="https://cdn.example/h"><meta property="og:video:type" content="Text/HTML; charset=utf-8">)"),
       "https://cdn.example/h", PlayerSource::kOgVideo},
      // Addresses as a browser reads them.
      {"relative", Head(R"(<meta name="twitter:player" content="../embed/42?a=1">)"),
       "https://video.example.com/embed/42?a=1", PlayerSource::kTwitterPlayer},
      {"protocol-relative", Head(R"(<meta name="twitter:player" content="//player.example/e/1">)"),
       "https://player.example/e/1", PlayerSource::kTwitterPlayer},
      {"base href", Head(R"(<base href="https://static.example/players/"><meta name="twitter:player" content="e?v=1">)"),
       "https://static.example/players/e?v=1", PlayerSource::kTwitterPlayer},
      {"character references and blanks", Head("<meta name=\"twitter:player\" content=\" \n https://p.example/e?a=1&amp;b=2&#038;c=3\t\">"),
       "https://p.example/e?a=1&b=2&c=3", PlayerSource::kTwitterPlayer},
      {"a blank inside is escaped", Head(R"(<meta name="twitter:player" content="https://p.example/a b">)"),
       "https://p.example/a%20b", PlayerSource::kTwitterPlayer},
      // Hostile and odd declarations: each passed over, the next one tried.
      {"javascript:, data:, file: and other schemes", Head(R"(<meta name="twitter:player" content="javascript:top.location=1">
        <meta name="twitter:player" content="data:text/html,<script>top.x=1</script>">
        <meta name="twitter:player" content="file:///etc/passwd">
        <meta name="twitter:player" content="ftp://p.example/x"><meta name="twitter:player" content="about:blank">
        <meta name="twitter:player" content="JavaScript:void 0">
        <meta property="og:video" content="https://cdn.example/ok">)"),
       "https://cdn.example/ok", PlayerSource::kOgVideo},
      {"the page's own address", Head(R"(<meta name="twitter:player" content="https://video.example.com/watch/42?list=7#t=3">
        <meta name="twitter:player" content="">
        <meta name="twitter:player" content="https://p.example/e">)"),
       "https://p.example/e", PlayerSource::kTwitterPlayer},
      {"from outside, nothing on this machine or a private network", Head(R"(<meta name="twitter:player" content="http://127.0.0.1:8080/e">
        <meta name="twitter:player" content="http://10.1.2.3/e"><meta name="twitter:player" content="http://[::1]/e">
        <meta name="twitter:player" content="http://169.254.1.1/e"><meta name="twitter:player" content="http://localhost/e">
        <meta name="twitter:player" content="http://intranet.example.com/e"><meta name="twitter:player" content="http://[::ffff:192.168.1.1]/e">
        <meta name="twitter:player" content="http://2130706433/e">
        <meta name="twitter:player" content="https://p.example/e">)"),
       "https://p.example/e", PlayerSource::kTwitterPlayer},
      {"an address longer than any the player takes",
       Head("<meta name=\"twitter:player\" content=\"https://p.example/" + std::string(17000, 'a') + "\">"), ""},
      {"declarations in the body are not the page's", "<html><head></head><body><meta name=\"twitter:player\" content=\"https://p.example/e\"></body></html>", ""},
      // schema.org
      {"JSON-LD with @graph and an array of types", Head(R"(<script type="application/ld+json">{"@context":"https://schema.org","@graph":[
        {"@type":"WebPage","embedUrl":"https://not.example/page"},
        {"contentUrl":"https://cdn.example/v.mp4","embedUrl":"/embed/9","@type":["VideoObject","Thing"]}]}</script>)"),
       "https://video.example.com/embed/9", PlayerSource::kEmbedUrl},
      {"JSON-LD in the body, an array at the top", "<html><head></head><body><p>x</p><script type=\"application/ld+json\">"
       "[{\"@type\":\"https://schema.org/VideoObject\",\"contentUrl\":\"https://cdn.example/v.mp4\"}]</script></body></html>",
       "https://cdn.example/v.mp4", PlayerSource::kContentUrl},
      {"every embedUrl before any contentUrl", Head(R"(<script type="application/ld+json">{"@type":"VideoObject","contentUrl":"https://cdn.example/1.mp4"}</script>
        <script type="application/ld+json">{"@type":"VideoObject","embedUrl":"https://cdn.example/2"}</script>)"),
       "https://cdn.example/2", PlayerSource::kEmbedUrl},
      {"microdata", "<html><head></head><body><div itemscope itemtype=\"http://schema.org/VideoObject\">"
       "<meta itemprop=\"name\" content=\"v\"><link itemprop=\"embedURL\" href=\"https://p.example/m\"></div></body></html>",
       "https://p.example/m", PlayerSource::kEmbedUrl},
      {"microdata outside a VideoObject", "<html><head></head><body><div itemscope itemtype=\"http://schema.org/ImageObject\">"
       "<link itemprop=\"contentUrl\" href=\"https://p.example/i.png\"></div></body></html>", ""},
      {"a JSON-LD block that is not JSON", Head(R"(<script type="application/ld+json">{"@type":"VideoObject","embedUrl":"https://p.example/a",</script>
        <script type="application/ld+json">{"@type":"VideoObject","embedUrl":"https://p.example/b"}</script>)"),
       "https://p.example/b", PlayerSource::kEmbedUrl},
      {"a JSON-LD block nested 10,000 deep", Head("<script type=\"application/ld+json\">" + deep + "</script>"
       "<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"embedUrl\":\"https://p.example/c\"}</script>"),
       "https://p.example/c", PlayerSource::kEmbedUrl},
      {"a JSON-LD block over 1 MiB", Head("<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"embedUrl\":\"https://p.example/big\"," +
       std::string("\"pad\":\"") + big + "\"}</script><script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"embedUrl\":\"https://p.example/d\"}</script>"),
       "https://p.example/d", PlayerSource::kEmbedUrl},
      // oEmbed: only to the page's own site.
      {"oEmbed on the page's site", Head(R"(<link rel="alternate" type="application/xml+oembed" href="https://video.example.com/o.xml">
        <link rel="Alternate nofollow" type="text/json+oembed" href="https://api.example.com/oembed?url=x&amp;format=json">)"),
       "", PlayerSource::kNone, "https://api.example.com/oembed?url=x&format=json"},
      {"oEmbed of another site", Head(R"(<link rel="alternate" type="application/json+oembed" href="https://example.net/oembed">
        <link rel="alternate" type="application/json+oembed" href="https://video.example.co.uk/oembed">)"), ""},
      {"oEmbed on a private address", Head(R"(<link rel="alternate" type="application/json+oembed" href="http://10.1.2.3/oembed">)"), ""},
      {"no declaration", Head(R"(<meta property="og:image" content="https://cdn.example/i.png"><meta name="twitter:card" content="summary">)"), ""},
  };
}

// Every case runs with no cancel flag. Only JSON oEmbed links are reported, rel matching as a word
// in any case and &amp; decoded. api.example.com shares the site of video.example.com, while
// example.net and video.example.co.uk do not, so their links give nothing.
TEST(ReadDeclarations, TheTable) {
  for (const Case& c : Cases()) {
    const DeclaredPlayer d = ReadDeclarations(c.page, Public(), nullptr, TestHostIsLocal);
    // A missing player compares as the empty string, so a case expecting no player checks its
    // absence.
    EXPECT_EQ(d.player ? d.player->address : "", c.expected) << c.name;
    EXPECT_EQ(d.player ? d.player->source : PlayerSource::kNone, c.source) << c.name;
    EXPECT_EQ(d.oembed, c.oembed) << c.name;
  }
}

TEST(ReadDeclarations, APageOnThisMachineMayPointHere) {
  const std::string page = Head(R"(<meta name="twitter:player" content="http://127.0.0.1:8080/e">)");
  // True in the third field marks a page on this machine, which may declare a loopback player that
  // a page from outside could not.
  const DeclaredPlayer d = ReadDeclarations(page, {"http://127.0.0.1:9/v", "", true}, nullptr, TestHostIsLocal);
  ASSERT_TRUE(d.player);
  EXPECT_EQ(d.player->address, "http://127.0.0.1:8080/e");
  // An IP literal is a site of its own: only the same address is the page's site.
  const std::string links = Head(R"(<link rel="alternate" type="application/json+oembed" href="http://127.0.0.2:9/o">
    <link rel="alternate" type="application/json+oembed" href="http://127.0.0.1:10/o">)");
  EXPECT_EQ(ReadDeclarations(links, {"http://127.0.0.1:9/v", "", true}, nullptr, TestHostIsLocal).oembed, "http://127.0.0.1:10/o");
}

TEST(ReadDeclarations, ThePagesOwnEncoding) {
  // GBK bytes of "播放", named by the page and by the server.
  const std::string gbk = "\xB2\xA5\xB7\xC5";
  // The page names its encoding itself, and the raw GBK bytes sit in the address.
  const std::string page = "<html><head><meta charset=\"gbk\"><meta name=\"twitter:player\" content=\"https://p.example/" + gbk + "\"></head></html>";
  const DeclaredPlayer named = ReadDeclarations(page, Public(), nullptr, TestHostIsLocal);
  ASSERT_TRUE(named.player);
  // The address is decoded from GBK and re-encoded as percent-escaped UTF-8 in lowercase hex.
  EXPECT_EQ(named.player->address, "https://p.example/%e6%92%ad%e6%94%be");
  const std::string unnamed = "<html><head><meta name=\"twitter:player\" content=\"https://p.example/" + gbk + "\"></head></html>";
  // Here the page names nothing, and the encoding comes from the second field, written in
  // capitals, as a server would send it.
  const DeclaredPlayer byServer = ReadDeclarations(unnamed, {kPage, "GBK", false}, nullptr, TestHostIsLocal);
  ASSERT_TRUE(byServer.player);
  EXPECT_EQ(byServer.player->address, "https://p.example/%e6%92%ad%e6%94%be");
}

// The body first holds kDeclaredPageBytes of filler, so the JSON-LD block starts beyond the bound
// and is not seen.
TEST(ReadDeclarations, OnlyTheFirstMiBsAreRead) {
  // A declaration past the bound is not seen; nor is a block that never ends.
  const std::string late = "<html><head></head><body>" + std::string(kDeclaredPageBytes, 'x') +
                           "<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"embedUrl\":\"https://p.example/l\"}</script>";
  EXPECT_FALSE(ReadDeclarations(late, Public(), nullptr, TestHostIsLocal).player);
  // The block's embedUrl comes early, but its string and script never close within 10 << 20 bytes
  // (10 MiB), so the unfinished block gives nothing.
  const std::string endless = Head("") + "<script type=\"application/ld+json\">{\"@type\":\"VideoObject\",\"embedUrl\":\"https://p.example/e\",\"x\":\"" +
                              std::string(10 << 20, 'y');
  EXPECT_FALSE(ReadDeclarations(endless, Public(), nullptr, TestHostIsLocal).player);
}

TEST(ReadDeclarations, GivenUpOnceCancelled) {
  // Cancelled before the call starts: neither a player nor an oEmbed address comes back, though
  // the page declares a valid player.
  std::atomic<bool> cancelled{true};
  const DeclaredPlayer d = ReadDeclarations(Head(R"(<meta name="twitter:player" content="https://p.example/e">)"), Public(),
                                            &cancelled, TestHostIsLocal);
  EXPECT_FALSE(d.player);
  EXPECT_EQ(d.oembed, "");
}

// OembedPlayer takes the answer's JSON and the address it came from. A relative iframe src
// resolves against that address rather than the page, and only the first iframe counts. Only a
// top-level object whose type is video is read; rich, arrays, nested types, non-JSON and oversize
// answers give nothing.
TEST(OembedPlayer, TheAnswers) {
  struct Answer {
    const char* name;
    std::string json;
    std::string expected;
  };
  std::string deep;
  // Ten thousand objects opened and never closed, to be refused without being read through.
  for (int i = 0; i < 10000; ++i) deep += "{\"a\":";
  const std::vector<Answer> answers = {
      {"a video", R"({"version":"1.0","type":"video","html":"<iframe width=\"480\" src=\"https://p.example/embed/1?feature=oembed&amp;x=1\" allowfullscreen></iframe>"})",
       "https://p.example/embed/1?feature=oembed&x=1"},
      {"relative to the document", R"({"type":"video","html":"<div><iframe src=\"/embed/2\"></iframe><iframe src=\"/embed/3\"></iframe></div>"})",
       "https://api.example.com/embed/2"},
      {"rich", R"({"type":"rich","html":"<iframe src=\"https://p.example/r\"></iframe>"})", ""},
      {"no iframe", R"({"type":"video","html":"<video src=\"https://p.example/v.mp4\"></video>"})", ""},
      {"a javascript: iframe", R"({"type":"video","html":"<iframe src=\"javascript:alert(1)\"></iframe>"})", ""},
      {"a private one", R"({"type":"video","html":"<iframe src=\"http://10.1.2.3/e\"></iframe>"})", ""},
      {"not JSON", "<oembed><type>video</type></oembed>", ""},
      {"an array", R"([{"type":"video","html":"<iframe src=\"https://p.example/a\"></iframe>"}])", ""},
      {"type nested, not at the top", R"({"x":{"type":"video","html":"<iframe src=\"https://p.example/n\"></iframe>"}})", ""},
      {"nested 10,000 deep", deep, ""},
      {"over 64 KiB", R"({"type":"video","html":"<iframe src=\"https://p.example/big\"></iframe>","pad":")" + std::string(kOembedBytes, 'p') + "\"}", ""},
  };
  for (const Answer& a : answers) {
    EXPECT_EQ(OembedPlayer(a.json, "https://api.example.com/oembed?u=1", Public(), nullptr, TestHostIsLocal).value_or(""), a.expected)
        << a.name;
  }
}

// Video and audio types match in any case and with parameters, as do Flash and the two HLS
// playlist types. "videos/x" shows the top-level name must match whole, not as a prefix.
TEST(IsMediaType, Types) {
  for (const char* yes : {"video/mp4", "video/webm; codecs=vp9", "Audio/Ogg", "application/x-shockwave-flash",
                          "application/vnd.apple.mpegurl", "application/x-mpegURL"}) {
    EXPECT_TRUE(IsMediaType(yes)) << yes;
  }
  for (const char* no : {"", "text/html", "text/html; charset=utf-8", "application/json", "image/png", "videos/x"}) {
    EXPECT_FALSE(IsMediaType(no)) << no;
  }
}

// The oEmbed request's bounds, against servers of our own.
TEST(FetchOembedPlayer, BoundsAndWhereItMayGo) {
  // A real server on loopback, so each refusal below can be checked against the requests it
  // actually received.
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  const std::string video = R"({"type":"video","html":"<iframe src=\"https://p.example/o\"></iframe>"})";
  server.Serve("/o.json", HttpResponse(200, video, "Content-Type: application/json\r\n"));
  // A redirect to a relative Location is followed to the same JSON.
  server.Serve("/moved", CannedReply{"HTTP/1.1 302 Found\r\nLocation: /o.json\r\nContent-Length: 0\r\n\r\n"});
  // A body that never ends: the answer must be abandoned by a bound rather than awaited, so the
  // result is none.
  server.Serve("/endless", CannedReply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"type\":\"video\",\"x\":\"",
                                       CannedReply::kEndless, std::string(4096, 'z'), std::chrono::milliseconds(0)});
  // A valid player in a 404 answer is not taken.
  server.Serve("/missing", HttpResponse(404, video, "Content-Type: application/json\r\n"));
  // True marks the page as on this machine, which is what lets these loopback requests go out at
  // all.
  const PageOrigin local{server.Origin() + "/page", "", true};
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/o.json", local, nullptr).value_or(""), "https://p.example/o");
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/moved", local, nullptr).value_or(""), "https://p.example/o");
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/endless", local, nullptr).value_or("none"), "none");
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/missing", local, nullptr).value_or("none"), "none");
  EXPECT_EQ(FetchOembedPlayer("file:///etc/passwd", local, nullptr).value_or("none"), "none");
  // A page from outside may not have it fetched from here, nor redirected here.
  const std::size_t before = server.Requests().size();
  const PageOrigin outside{"https://video.example.com/v", "", false};
  // A page from outside may not send its oEmbed request to a loopback server.
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/o.json", outside, nullptr).value_or("none"), "none");
  EXPECT_EQ(server.Requests().size(), before);
}

TEST(FetchOembedPlayer, NotOnAPortBrowsersRefuse) {
  // The port is chosen for being on browsers' refused list.
  LoopbackServer server(6666);  // IRC's, on the list
  // Binding fails if something already holds the port, and the test then stops here.
  ASSERT_TRUE(server.ok()) << "port 6666 is taken here";
  server.Serve("/o.json", HttpResponse(200, R"({"type":"video","html":"<iframe src=\"https://p.example/o\"></iframe>"})"));
  // The page is local, so only the port rule can refuse the request, and the empty request log
  // shows it was refused before connecting.
  EXPECT_EQ(FetchOembedPlayer(server.Origin() + "/o.json", {server.Origin() + "/p", "", true}, nullptr).value_or("none"), "none");
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace telvoro::internal

namespace telvoro {
namespace {

using testing::CannedReply;
using testing::HttpResponse;
using testing::LoopbackServer;

// Header for the HTML pages served below.
constexpr const char* kHtml = "Content-Type: text/html; charset=utf-8\r\n";

// The whole road of ResolvePlayer, the page served from loopback.
class ResolvePlayerTest : public ::testing::Test {
 protected:
  // A server that failed to bind would make every request below fail for the wrong reason.
  void SetUp() override { ASSERT_TRUE(server_.ok()); }
  std::string At(const std::string& path) const { return server_.Origin() + path; }
  LoopbackServer server_;
};

TEST_F(ResolvePlayerTest, EachSourceAndItsName) {
  server_.Serve("/twitter", HttpResponse(200, "<html><head><meta name=\"twitter:player\" content=\"/embed.html\"></head></html>", kHtml));
  // The param line comes before the twitter:player and wins, and ";autoplay=0" is cut from the
  // address.
  server_.Serve("/row3", HttpResponse(200, "<param value=\"http://a.example/p.swf;autoplay=0\">\n"
                                           "<meta name=\"twitter:player\" content=\"/embed.html\">", kHtml));
  // The vcode value outranks the twitter:player before it and is joined onto the configured embed
  // origin.
  server_.Serve("/vcode", HttpResponse(200, "<meta name=\"twitter:player\" content=\"/embed.html\">\nvcode: 'XMTIz'\n", kHtml));
  // Both the oEmbed link and the iframe it returns are relative, and resolve against the loopback
  // origin.
  server_.Serve("/oembed", HttpResponse(200, "<link rel=\"alternate\" type=\"application/json+oembed\" href=\"/o.json\">", kHtml));
  server_.Serve("/o.json", HttpResponse(200, R"({"type":"video","html":"<iframe src=\"/embed2.html\"></iframe>"})"));
  // A movie is not read past its headers: this one never ends.
  server_.Serve("/movie", CannedReply{"HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n\r\n", CannedReply::kEndless,
                                      std::string(65536, 'm'), std::chrono::milliseconds(0)});
  struct Expected {
    std::string path, address, source;
  };
  const std::vector<Expected> table = {
      {"/twitter", At("/embed.html"), "twitter:player"},
      {"/row3", "http://a.example/p.swf", "row 3"},
      {"/vcode", std::string(config::kYoukuEmbedOrigin) + "/embed/XMTIz", "youku"},
      {"/oembed", At("/embed2.html"), "oembed"},
      {"/movie", At("/movie"), "media"},
  };
  for (const Expected& e : table) {
    // Each path goes the whole way through ResolvePlayer, the page fetched over loopback.
    const PlayerResolution r = ResolvePlayer(Text(At(e.path)));
    EXPECT_EQ(r.address.bytes(), e.address) << e.path;
    EXPECT_EQ(SourceName(r.source), e.source) << e.path;
    EXPECT_EQ(r.failure, PageFailure::kNone) << e.path;
  }
}

TEST_F(ResolvePlayerTest, APageThatNeverCameIsNoPageWithoutAPlayer) {
  server_.Serve("/gone", HttpResponse(404, "<html><head><title>Not found</title></head></html>", kHtml));
  server_.Serve("/gone-but-declares", HttpResponse(404, "<html><head><meta name=\"twitter:player\" content=\"/e\"></head></html>", kHtml));
  server_.Serve("/gone-movie", HttpResponse(404, "not here", "Content-Type: video/mp4\r\n"));
  server_.Serve("/plain", HttpResponse(200, "<html><head><title>nothing</title></head></html>", kHtml));
  server_.Serve("/js", HttpResponse(200, "<html><head><meta name=\"twitter:player\" content=\"javascript:void 0\"></head></html>", kHtml));

  PlayerResolution r = ResolvePlayer(Text(At("/gone")));
  // A 404 page that declares nothing is reported as a failure, with its status and address.
  EXPECT_EQ(r.failure, PageFailure::kHttpStatus);
  EXPECT_EQ(r.httpStatus, 404);
  EXPECT_EQ(r.failedAddress, At("/gone"));
  EXPECT_TRUE(r.address.empty());

  // Leading blanks are trimmed, and port 1 on loopback has nothing listening, so the connection is
  // refused and the trimmed address is reported.
  r = ResolvePlayer(Text("  http://127.0.0.1:1/video.html"));
  EXPECT_EQ(r.failure, PageFailure::kRefused);
  EXPECT_EQ(r.failedAddress, "http://127.0.0.1:1/video.html");

  // A 404 page still has its declarations read, and a player found there is returned.
  EXPECT_EQ(ResolvePlayer(Text(At("/gone-but-declares"))).address.bytes(), At("/e"));
  // An error that calls itself a movie is no movie.
  r = ResolvePlayer(Text(At("/gone-movie")));
  EXPECT_TRUE(r.address.empty());
  // The status is kept, but the error body is not taken as media.
  EXPECT_EQ(r.httpStatus, 404);
  // A page that came and declares nothing, or nothing the player takes.
  for (const char* path : {"/plain", "/js"}) {
    r = ResolvePlayer(Text(At(path)));
    EXPECT_TRUE(r.address.empty()) << path;
    EXPECT_EQ(r.failure, PageFailure::kNone) << path;
  }
  // Words that name no host are the tutorial's, whatever became of them.
  for (const char* word : {"", "hello", "视频"}) EXPECT_EQ(ResolvePlayer(Text(word)).failure, PageFailure::kNone) << word;
}

// The one further request, cancelled while it waits for its answer.
TEST_F(ResolvePlayerTest, ACancelDuringTheOembedRequest) {
  // The page declares only an oEmbed link, whose answer stalls and never comes.
  server_.Serve("/page", HttpResponse(200, "<link rel=\"alternate\" type=\"application/json+oembed\" href=\"/slow.json\">", kHtml));
  server_.Serve("/slow.json", CannedReply{"", CannedReply::kStall});
  std::atomic<bool> cancelled{false};
  // The second request is the oEmbed one, after the page. Once it arrives the cancel is set, and a
  // wait that times out leaves it unset so the test fails.
  std::thread esc([&] {
    if (server_.WaitForRequests(2, std::chrono::seconds(30))) cancelled = true;
  });
  const auto start = std::chrono::steady_clock::now();
  const PlayerResolution r = ResolvePlayer(Text(At("/page")), &cancelled);
  // Joined before the checks so the cancel flag is settled when it is read.
  esc.join();
  EXPECT_TRUE(cancelled);
  // Not the request's own 10 s bound, which only a cancel left unheeded reaches.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  // A cancel gives no address and counts as no failure.
  EXPECT_TRUE(r.address.empty());
  EXPECT_EQ(r.failure, PageFailure::kNone);
}

}  // namespace
}  // namespace telvoro
