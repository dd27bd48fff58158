// WebRequest against servers on 127.0.0.1 that record every request byte and
// answer with canned responses.

#include "web/web_request.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "web/testing/loopback_server.h"
#include "web/web_request_internal.h"

namespace telvoro {
namespace {

using testing::CannedReply;
using testing::HttpResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;
using namespace std::chrono_literals;

// Directory of the test certificate and key files, fixed at build time by the TELVORO_WEB_TESTDATA
// macro. Files() and the caFile options join file names onto it.
const std::string kTestData = TELVORO_WEB_TESTDATA;
// The agent line expected on the wire when the caller names no agent. In each expected request it
// comes straight after Host and before the caller's own lines.
constexpr const char* kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";
// The four defaults that ComposeHeaderBlock fills in, in this order, after the caller's lines. A
// case whose caller supplies one of them writes the rest out by hand instead of using this string.
// $URL is swapped for the requested address by Replace.
constexpr const char* kDefaultLines =
    "Accept: */*\r\n"
    "Referer: $URL\r\n"
    "Accept-Language: zh-cn\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\n";

// Replaces every occurrence of from with to, left to right. Each search resumes just past the
// inserted text, so a replacement that itself contains from is not scanned again. For example,
// Replace("$URL/$URL", "$URL", "u") gives "u/u".
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The next search starts at at + to.size(), the first byte after the replacement just written.
  // Stepping by from.size() instead would skip or rescan bytes whenever the two lengths differ.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// Failure messages show a Text's bytes.
static void PrintTo(const Text& text, std::ostream* out) { *out << ::testing::PrintToString(text.bytes()); }

namespace {

// Byte-for-byte copies between Bytes and std::string, zero bytes included. Comparing bodies as
// strings lets EXPECT_EQ print the mismatching bytes.
std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Options that give up quickly, so a failing test fails rather than hangs.
WebRequestOptions Quick() {
  // Starts from the defaults, so totalTimeout stays at two minutes, as
  // DefaultsAreAQuarterGibibyteAndTwoMinutes checks. Only the connect and stall bounds are
  // shortened.
  WebRequestOptions options;
  options.connectTimeout = std::chrono::seconds(5);
  options.stallTimeout = std::chrono::seconds(5);
  return options;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Keeps the previous value, if any, before overwriting it. The third argument of setenv, 1,
  // replaces an existing value. name_ keeps the caller's pointer, so the name must outlive the
  // object; every use here passes a string literal.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // getenv's result is copied into old_ at once, because the setenv on the next line may
    // invalidate the storage it points to.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Puts back the saved value, or removes the variable if none was set before. A test therefore
  // leaves the environment of later tests as it found it.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// One exchange: what the caller passes, the request bytes expected on the wire
// ($HOST: 127.0.0.1:port, $URL: the requested address) and the canned reply.
struct WireCase {
  // Label shown by SCOPED_TRACE, so a failing comparison names its case.
  const char* what;
  const char* headers = "";
  // 0 sends GET, 1 sends POST, and 2 sends a GET that carries the form body, as the method cases
  // below show.
  int method = 0;
  const char* formText = "";
  // Held as std::string so that it can carry zero bytes. When it is non-empty it wins over
  // formText.
  std::string formBytes = {};
  // Null leaves options.cookies unset. An empty string is supplied but sends no Cookie line, and
  // the two cases below tell them apart.
  const char* cookies = nullptr;  // null: not supplied
  // Exact bytes the server must record, with $HOST and $URL still as placeholders until the test
  // fills them in.
  std::string expectedRequest;
};

const std::string kHead = "GET /x HTTP/1.1\r\nHost: $HOST\r\n";
// Same as kHead for the POST cases.
const std::string kPostHead = "POST /x HTTP/1.1\r\nHost: $HOST\r\n";

// In every case the caller's lines keep their order and the missing defaults follow them. The
// search for Accept is byte-exact: "accept:" does not suppress the default, but "X-Accept:" does,
// because the bytes "Accept" occur inside it. The agent search ignores letter case. When the agent
// is named inside another line, everything after that line's first colon goes out as a separate
// User-Agent line ahead of the caller's lines. A supplied cookie string always goes last, after
// the defaults.
const WireCase kWireCases[] = {
    {.what = "every option absent", .expectedRequest = kHead + kAgentLine + kDefaultLines + "\r\n"},
    {.what = "the caller's agent, found by ValueAfterColon",
     .headers = "User-Agent: X",
     .expectedRequest = kHead + "User-Agent: X\r\n" + kDefaultLines + "\r\n"},
    {.what = "the caller's agent line followed by others",
     .headers = "User-Agent: Y/1.0\r\nX-A: 1",
     .expectedRequest = kHead + "User-Agent: Y/1.0\r\nX-A: 1\r\n" + kDefaultLines + "\r\n"},
    {.what = "an agent line in another letter case: one agent line on the wire, the caller's",
     .headers = "user-agent: Z\r\nX-A: 1",
     .expectedRequest = kHead + "user-agent: Z\r\nX-A: 1\r\n" + kDefaultLines + "\r\n"},
    {.what = "User-Agent named inside another line: the agent, everything after the first colon up to "
             "the line's end, goes out as a line of its own",
     .headers = "X-Note: user-agent: Q\r\nX-B: 2",
     .expectedRequest = kHead + "User-Agent: user-agent: Q\r\nX-Note: user-agent: Q\r\nX-B: 2\r\n" + kDefaultLines +
                        "\r\n"},
    {.what = "a lower-case accept line does not count as Accept",
     .headers = "accept: text/html",
     .expectedRequest = kHead + kAgentLine + "accept: text/html\r\n" + kDefaultLines + "\r\n"},
    {.what = "the caller's own Referer, Content-Type and Accept-Language",
     .headers = "Referer: http://r/\r\nContent-Type: text/plain\r\nAccept-Language: en",
     .expectedRequest = kHead + kAgentLine +
                        "Referer: http://r/\r\nContent-Type: text/plain\r\nAccept-Language: en\r\nAccept: */*\r\n\r\n"},
    {.what = "Accept named inside another line: curl's own Accept stays out as well",
     .headers = "X-Accept: a",
     .expectedRequest = kHead + kAgentLine +
                        "X-Accept: a\r\nReferer: $URL\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n\r\n"},
    {.what = "headers ending with CR LF leave no empty line",
     .headers = "X-A: 1\r\n",
     .expectedRequest = kHead + kAgentLine + "X-A: 1\r\n" + kDefaultLines + "\r\n"},
    {.what = "empty lines anywhere, and lone CR or LF, never end the header section",
     .headers = "\r\n\r\nX-A: 1\r\n\r\nX-B: 2\nX-C: 3\r\r\n",
     .expectedRequest = kHead + kAgentLine + "X-A: 1\r\nX-B: 2\r\nX-C: 3\r\n" + kDefaultLines + "\r\n"},
    {.what = "a header with an empty value is sent as it is",
     .headers = "X-Empty:",
     .expectedRequest = kHead + kAgentLine + "X-Empty:\r\n" + kDefaultLines + "\r\n"},
    {.what = "a supplied cookie string goes last, beside the caller's Cookie line",
     .headers = "Cookie: c=3",
     .cookies = "a=1; b=2",
     .expectedRequest = kHead + kAgentLine + "Cookie: c=3\r\n" + kDefaultLines + "Cookie: a=1; b=2\r\n\r\n"},
    {.what = "a supplied but empty cookie string sends no Cookie line",
     .cookies = "",
     .expectedRequest = kHead + kAgentLine + kDefaultLines + "\r\n"},
    {.what = "POST with a form text",
     .method = 1,
     .formText = "q=1&r=2",
     .expectedRequest = kPostHead + kAgentLine + kDefaultLines + "Content-Length: 7\r\n\r\nq=1&r=2"},
    {.what = "form bytes take precedence over the form text, zero bytes included",
     .method = 1,
     .formText = "text",
     .formBytes = std::string("b\0y", 3),
     .expectedRequest = kPostHead + kAgentLine + kDefaultLines + "Content-Length: 3\r\n\r\n" + std::string("b\0y", 3)},
    {.what = "POST without any body",
     .method = 1,
     .expectedRequest = kPostHead + kAgentLine + kDefaultLines + "Content-Length: 0\r\n\r\n"},
    {.what = "method 2: a GET that carries the form body",
     .method = 2,
     .formText = "g=1",
     .expectedRequest = kHead + kAgentLine + kDefaultLines + "Content-Length: 3\r\n\r\ng=1"},
    {.what = "the caller's Content-Type for a POST",
     .headers = "Content-Type: text/plain; charset=gbk",
     .method = 1,
     .formText = "t",
     .expectedRequest = kPostHead + kAgentLine +
                        "Content-Type: text/plain; charset=gbk\r\nAccept: */*\r\nReferer: $URL\r\n"
                        "Accept-Language: zh-cn\r\nContent-Length: 1\r\n\r\nt"},
};

// Sends each case to one loopback server and compares the raw request bytes against the expected
// string, with its placeholders filled in.
TEST(WebRequestWire, HeaderBlockAndBodyByteForByte) {
  LoopbackServer server;
  // Without a listening server every case below would fail in a misleading way, so the test stops
  // here.
  ASSERT_TRUE(server.ok());
  server.Serve("/x", HttpResponse(200, "answer"));
  // Also the value $URL stands for, because the default Referer is the requested address as given.
  const std::string address = server.Origin() + "/x";
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  for (const WireCase& c : kWireCases) {
    SCOPED_TRACE(c.what);
    // Each case reads Requests() afterwards and expects exactly one entry, so earlier cases'
    // requests are cleared first.
    server.ClearRequests();
    WebRequestOptions options = Quick();
    options.headers = c.headers;
    options.method = c.method;
    options.formText = c.formText;
    options.formBytes = AsBytes(c.formBytes);
    // The Text lives for the whole iteration because options.cookies only points at it. WebRequest
    // may rewrite it through that pointer.
    Text cookies = c.cookies != nullptr ? c.cookies : "";
    // Leaves options.cookies null when the case supplies none, which differs from an empty string.
    if (c.cookies != nullptr) options.cookies = &cookies;

    // Every case must also get the canned body back, so header composition never breaks the
    // exchange itself.
    EXPECT_EQ(AsString(WebRequest(address, options)), "answer");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Both placeholders are filled in before comparing. The address never contains "$HOST", so the
    // order of the two Replace calls does not matter.
    EXPECT_EQ(requests[0].raw, Replace(Replace(c.expectedRequest, "$HOST", host), "$URL", address));
  }
}

// The lines handed to the client, without a network: the same block composition
// that the wire test above sees through a server.
TEST(WebRequestHeaderLines, BlockSplitIntoClientLines) {
  // Input blocks and the lines HeaderLines must hand to the client, in order.
  const struct {
    const char* what;
    std::string block;
    std::vector<std::string> lines;
  } cases[] = {
      {"the default block", "Accept: */*\r\nReferer: u", {"Accept: */*", "Referer: u"}},
      {"empty lines dropped, lone CR and LF break lines", "\r\nA: 1\r\n\r\nB: 2\nC: 3\rD: 4\r\n", {"A: 1", "B: 2", "C: 3", "D: 4"}},
      {"an empty value keeps its header", "X-Empty:\r\nY:  \t", {"X-Empty;", "Y;"}},
      {"a line without a colon goes as it is", "no colon here", {"no colon here"}},
      {"nothing", "", {}},
  };
  // Each block is checked on its own, with no network involved.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(internal::HeaderLines(Text(c.block)), c.lines);
  }
  // Headers ending with CR LF leave an empty line inside the block; the client
  // lines drop it.
  const Text block = internal::ComposeHeaderBlock("http://h/", "User-Agent: X\r\n", nullptr);
  // A caller block ending in CR LF leaves an empty line between it and the defaults. The defaults
  // are joined by CR LF with no line end after the last one.
  EXPECT_EQ(block, Text("User-Agent: X\r\n\r\nAccept: */*\r\nReferer: http://h/\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded"));
  // Five lines remain (agent, Accept, Referer, Accept-Language, Content-Type), because the empty
  // line is left out of the client's list.
  EXPECT_EQ(internal::HeaderLines(block).size(), 5u);
  // A lone CR ends the agent's value, so "a\rb" yields "a" and the agent never carries a line
  // break.
  EXPECT_EQ(internal::AgentFor("User-Agent: a\rb"), Text("a"));
}

// The response block as the header lines of the client build it: CR and LF
// stand in it only as line ends, and each line end begins a character, so
// that the Text operations split the block where it breaks.
TEST(WebRequestResponseBlock, LinesAsDelivered) {
  // Header lines as the client delivers them, the raw block they must build, and the cookie string
  // gathered from it.
  const struct {
    const char* what;
    std::vector<std::string> delivered;
    std::string block;
    std::string cookies;  // gathered from the block
  } cases[] = {
      {"line ends dropped and written CR LF", {"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1; path=/\n", "\r\n"},
       "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\n\r\n", "a=1"},
      {"CR, LF and zero bytes inside a line", {std::string("X: a\rb\nc\0d\r\n", 12)}, "X: a b cd\r\n", ""},
      {"a lead byte ending a line names no character",
       {"Set-Cookie: a=\xB0\r\n", "X-Evil: 1\r\n", "set-cookie: b=\xB0\xB0\xB0\r\n"},
       "Set-Cookie: a=?\r\nX-Evil: 1\r\nSet-Cookie: b=\xB0\xB0?\r\n", "a=?; b=\xB0\xB0?"},
      {"a whole character ending a line stays", {"Set-Cookie: a=\xB0\xA1\r\n"}, "Set-Cookie: a=\xB0\xA1\r\n", "a=\xB0\xA1"},
  };
  // Each case starts from an empty block.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block;
    // Lines are added in delivery order, each ended by CR LF in the block.
    for (const std::string& line : c.delivered) internal::AppendHeaderLine(block, line);
    // Also rewrites any letter case of "Set-Cookie" as "Set-Cookie", as the third case's
    // lower-case line shows.
    const Text headers = internal::ResponseHeaderText(block);
    EXPECT_EQ(headers, Text(c.block));
    // In the third case a lone trailing lead byte becomes "?". In "\xB0\xB0\xB0" the first two
    // bytes stay as a pair and only the third, left without a partner, becomes "?".
    EXPECT_EQ(internal::GatherReceivedCookies(headers), Text(c.cookies));
  }
}

// Sends a 3 MiB form with a zero byte in the middle. Without an Expect header the body goes out at
// once and arrives whole.
TEST(WebRequestWire, LargeFormBodyGoesWithoutExpectContinue) {
  LoopbackServer server;
  // Answers any path with the length of the body it received, so the returned text proves the
  // whole body reached the server.
  server.ServeDefault([](const RecordedRequest& r) { return CannedReply{HttpResponse(200, std::to_string(r.body.size()))}; });
  WebRequestOptions options = Quick();
  options.method = 1;
  std::string form(3 * 1024 * 1024, 'f');
  // A zero byte far inside the form shows the body is sent by length, not cut at the first zero.
  form[12345] = '\0';
  options.formBytes = AsBytes(form);
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/post", options)), std::to_string(form.size()));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Header() returns empty for an absent header, so this checks that no "Expect" line was sent.
  EXPECT_EQ(requests[0].Header("Expect"), "");
  EXPECT_EQ(requests[0].body, form);
}

TEST(WebRequestWire, AddressWithoutSchemeAndDefaultPortOfTheScheme) {
  LoopbackServer server;
  server.Serve("/p", HttpResponse(200, "ok"));
  // Host, port, path and a query that itself contains "://", all without a scheme.
  const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/p?q=a%20b&r=http://x/";
  EXPECT_EQ(AsString(WebRequest(address, Quick())), "ok");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/p?q=a%20b&r=http://x/");
  // The default Referer is the address exactly as the caller wrote it, without an added scheme.
  EXPECT_EQ(requests[0].Header("Referer"), address);  // the address as the caller gave it
}

TEST(WebRequestWire, WhateverStandsBeforeTheSchemeIsPassedOver) {
  LoopbackServer server;
  server.Serve("/v", HttpResponse(200, "video page"));
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  // A leading blank, UTF-8 text converted to Text, and two high bytes before an upper-case scheme.
  const Text addresses[] = {
      Text(" http://" + hostPort + "/v"),
      Text::FromUtf8("视频地址：") + Text("http://" + hostPort + "/v"),
      Text("\xa1\xa1HTTP://" + hostPort + "/v"),
  };
  // Each address must reach the same server with the same target and Host.
  for (const Text& address : addresses) {
    SCOPED_TRACE(address.bytes());
    // Each address is checked against only its own request.
    server.ClearRequests();
    EXPECT_EQ(AsString(WebRequest(address, Quick())), "video page");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v");
    // Host is written from the parsed host and port, so the skipped prefix never appears in it.
    EXPECT_EQ(requests[0].Header("Host"), hostPort);
    // The address as the caller gave it (Header() would trim the blank).
    EXPECT_NE(requests[0].head.find("\r\nReferer: " + address.bytes() + "\r\n"), std::string::npos);
  }
}

// Blanks in the path go as %20 and blanks in the query as +. Each non-ASCII byte of the path goes
// as a lower-case %xx escape.
TEST(WebRequestWire, BlanksAndGbkBytesOfTheAddressArePercentEncoded) {
  LoopbackServer server;
  // Answers any target, so the test sees whatever target the client built.
  server.ServeDefault([](const RecordedRequest&) { return CannedReply{HttpResponse(200, "ok")}; });
  // Text::FromUtf8 converts the UTF-8 literal into the Text encoding. Its bytes are what appear
  // escaped in the target below.
  const Text address = Text(server.Origin() + "/a b/") + Text::FromUtf8("视频") + "?q=x y";
  EXPECT_EQ(AsString(WebRequest(address, Quick())), "ok");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Four escaped bytes for the two converted characters, then "+" for the blank in the query.
  EXPECT_EQ(requests[0].target, "/a%20b/%ca%d3%c6%b5?q=x+y");
}

// ---- https -----------------------------------------------------------------

class WebRequestTls : public ::testing::Test {
 protected:
  // Certificate and key paths for a named pair in the test data directory: name.pem and name.key.
  LoopbackServer::TlsFiles Files(const std::string& name) {
    return {kTestData + "/" + name + ".pem", kTestData + "/" + name + ".key"};
  }
};

// The header block over TLS must match the plain-http block byte for byte.
TEST_F(WebRequestTls, TrustedCertificateCarriesTheSameHeaderBlock) {
  LoopbackServer server(0, Files("server"));
  ASSERT_TRUE(server.ok());
  server.Serve("/x", HttpResponse(200, "secure answer"));
  WebRequestOptions options = Quick();
  // Trusts only the test authority that signed the server certificate.
  options.caFile = kTestData + "/ca.pem";
  const std::string address = server.Origin() + "/x";
  EXPECT_EQ(AsString(WebRequest(address, options)), "secure answer");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // RecordedRequest.tls shows that the server accepted a TLS connection before recording.
  EXPECT_TRUE(requests[0].tls);
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(requests[0].raw, Replace(Replace(kHead + kAgentLine + kDefaultLines + "\r\n", "$HOST", host), "$URL", address));
}

TEST_F(WebRequestTls, SchemeAfterPastedTextStillChoosesTls) {
  LoopbackServer server(0, Files("server"));
  ASSERT_TRUE(server.ok());
  server.Serve("/v", HttpResponse(200, "secure page"));
  WebRequestOptions options = Quick();
  options.caFile = kTestData + "/ca.pem";
  // The leading text ends in a blank, then the server origin follows, scheme included.
  const Text address = Text::FromUtf8("地址 ") + Text(server.Origin() + "/v");
  EXPECT_EQ(AsString(WebRequest(address, options)), "secure page");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].tls);
}

// In all three cases the certificate check fails before any HTTP request. The body is empty and
// the response headers are overwritten with an empty Text.
TEST_F(WebRequestTls, UntrustedOrMisnamedCertificateGivesNothing) {
  LoopbackServer server(0, Files("server"));
  // Serves a certificate for another name, signed by the same test authority.
  LoopbackServer misnamed(0, Files("wrong-name"));
  ASSERT_TRUE(server.ok() && misnamed.ok());
  server.Serve("/x", HttpResponse(200, "secret"));
  misnamed.Serve("/x", HttpResponse(200, "secret"));

  // Which server to ask and which authority file to trust for each failure.
  const struct {
    const char* what;
    LoopbackServer* server;
    std::string caFile;
  } cases[] = {
      {"signed by an authority not trusted", &server, kTestData + "/other-ca.pem"},
      {"the system's store does not know the test authority", &server, ""},
      {"trusted authority, certificate for another name", &misnamed, kTestData + "/ca.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebRequestOptions options = Quick();
    options.caFile = c.caFile;
    // Starts as "untouched" so the test can see that WebRequest overwrote it.
    Text headers = "untouched";
    options.responseHeaders = &headers;
    EXPECT_TRUE(WebRequest(c.server->Origin() + "/x", options).empty());
    EXPECT_EQ(headers, Text(""));  // the request was opened: the output is overwritten
    // No HTTP request was recorded, so nothing was sent over the failed connection.
    EXPECT_EQ(c.server->RequestCount(), 0u);
  }
}

// A TLS handshake that never gets an answer falls under the connect bound of one second, not the
// sixty-second stall bound.
TEST_F(WebRequestTls, HandshakeThatNeverAnswersTimesOut) {
  // A plain server that never answers the TLS greeting.
  LoopbackServer silent;
  // https to a plain server: the server takes the TLS greeting but never answers it.
  const std::string address = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  WebRequestOptions options;
  options.connectTimeout = std::chrono::seconds(1);
  options.stallTimeout = std::chrono::seconds(60);
  options.caFile = kTestData + "/ca.pem";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(WebRequest(address, options).empty());
  // Ten seconds leaves slack above the one-second bound and stays far below the sixty-second stall
  // bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// ---- proxies ---------------------------------------------------------------

TEST(WebRequestProxy, GivenProxyReceivesTheAbsoluteAddress) {
  // Stands in for any proxy: it answers every target, so whatever request arrives is recorded.
  LoopbackServer proxy;
  proxy.ServeDefault([](const RecordedRequest&) { return CannedReply{HttpResponse(200, "via proxy")}; });
  // no_proxy must not take the request away from a proxy the caller names.
  ScopedEnv noProxy("no_proxy", "*");
  WebRequestOptions options = Quick();
  options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  // origin.test is never resolved: the request goes only to the proxy.
  EXPECT_EQ(AsString(WebRequest("http://origin.test/x?y=1", options)), "via proxy");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Through an http proxy the request line carries the absolute address, and Host names the
  // origin, not the proxy.
  EXPECT_EQ(requests[0].raw, Replace("GET http://origin.test/x?y=1 HTTP/1.1\r\nHost: origin.test\r\n" +
                                         std::string(kAgentLine) + kDefaultLines + "\r\n",
                                     "$URL", "http://origin.test/x?y=1"));
}

// An https address goes through the proxy as a CONNECT tunnel to host:443, the scheme's default
// port. The 403 answer makes the result empty.
TEST(WebRequestProxy, SecureAddressTunnelsThroughTheProxy) {
  LoopbackServer proxy;
  proxy.ServeDefault([](const RecordedRequest&) { return CannedReply{HttpResponse(403, "no tunnels here")}; });
  WebRequestOptions options = Quick();
  options.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  // The refused tunnel gives an empty body, not the proxy's "no tunnels here" page.
  EXPECT_TRUE(WebRequest("https://origin.test/x", options).empty());
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "CONNECT");
  EXPECT_EQ(requests[0].target, "origin.test:443");
}

// With no proxy in the options the request goes straight to the origin, whatever proxy variables
// are set.
TEST(WebRequestProxy, EmptyProxyConnectsDirectlyWhateverTheEnvironmentSays) {
  LoopbackServer proxy;
  proxy.ServeDefault([](const RecordedRequest&) { return CannedReply{HttpResponse(200, "via proxy")}; });
  LoopbackServer origin;
  origin.Serve("/x", HttpResponse(200, "direct"));
  const std::string proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.port());
  // Sets the lower- and upper-case variable forms, plus an empty no_proxy, so that only
  // options.proxy can send traffic through the proxy.
  ScopedEnv a("http_proxy", proxyAddress), b("HTTP_PROXY", proxyAddress), c("https_proxy", proxyAddress),
      d("ALL_PROXY", proxyAddress), e("all_proxy", proxyAddress), f("no_proxy", "");
  EXPECT_EQ(AsString(WebRequest(origin.Origin() + "/x", Quick())), "direct");
  EXPECT_EQ(origin.RequestCount(), 1u);
  // The proxy never saw a request.
  EXPECT_EQ(proxy.RequestCount(), 0u);
}

// ---- redirects -------------------------------------------------------------

TEST(WebRequestRedirect, FollowedToTheFinalResponse) {
  // A relative and then an absolute Location are followed to the final 200. Only the final
  // response's headers and cookies are reported, and every hop carries the original block.
  LoopbackServer server;
  // Relative Location, with a cookie that the final response does not repeat.
  server.Serve("/hops/r1", HttpResponse(302, "first hop", "Location: /hops/r2\r\nSet-Cookie: hop=1; Path=/hops\r\n"));
  // Absolute Location naming the same server.
  server.Serve("/hops/r2", HttpResponse(301, "second hop", "Location: " + server.Origin() + "/hops/final\r\n"));
  server.Serve("/hops/final", HttpResponse(200, "final body", "Set-Cookie: end=2; Path=/hops/final\r\n"));
  WebRequestOptions options = Quick();
  Text headers, received;
  options.responseHeaders = &headers;
  options.receivedCookies = &received;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/hops/r1", options)), "final body");
  // The final response's head alone, without the hops' lines. Content-Length is the ten bytes of
  // "final body".
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\nSet-Cookie: end=2; Path=/hops/final\r\nContent-Length: 10\r\n\r\n"));
  // Only the final response's cookie, not hop=1 from the first redirect.
  EXPECT_EQ(received, Text("end=2"));
  const auto requests = server.Requests();
  // The first request and two redirected ones.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].target, "/hops/final");
  // The caller's header block goes with every hop.
  EXPECT_EQ(requests[2].Header("Referer"), server.Origin() + "/hops/r1");
  EXPECT_EQ(requests[2].Header("Accept-Language"), "zh-cn");
}

// With noRedirect the 302 itself is the result: its body, its headers and its cookie. Exactly one
// request is made.
TEST(WebRequestRedirect, RefusedReturnsTheRedirectItself) {
  LoopbackServer server;
  const std::string redirect = HttpResponse(302, "moved, see /r2", "Location: /r2\r\nSet-Cookie: hop=1; Path=/r\r\n");
  server.Serve("/r1", redirect);
  server.Serve("/r2", HttpResponse(200, "final body"));
  WebRequestOptions options = Quick();
  options.noRedirect = true;
  Text headers, received;
  options.responseHeaders = &headers;
  options.receivedCookies = &received;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/r1", options)), "moved, see /r2");
  // The redirect's head up to and including the empty line; the +4 keeps the final "\r\n\r\n".
  EXPECT_EQ(headers, Text(redirect.substr(0, redirect.find("\r\n\r\n") + 4)));
  EXPECT_EQ(received, Text("hop=1"));
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A Location that always points back is followed twenty times and then given up with an empty
// body. file: and ftp: targets are not followed.
TEST(WebRequestRedirect, AtMostTwentyHopsAndOnlyToHttpOrHttps) {
  LoopbackServer server;
  server.Serve("/loop", HttpResponse(302, "again", "Location: /loop\r\n"));
  server.Serve("/file", HttpResponse(302, "elsewhere", "Location: file:///etc/passwd\r\n"));
  server.Serve("/ftp", HttpResponse(302, "elsewhere", "Location: ftp://127.0.0.1/x\r\n"));
  EXPECT_TRUE(WebRequest(server.Origin() + "/loop", Quick()).empty());
  // One request plus twenty redirects.
  EXPECT_EQ(server.RequestCount(), 21u);  // the request and twenty redirects

  // For each of the two schemes, only an empty body or the redirect's own body is accepted.
  for (const char* path : {"/file", "/ftp"}) {
    SCOPED_TRACE(path);
    const std::string body = AsString(WebRequest(server.Origin() + path, Quick()));
    // The redirect must not have read the local file.
    EXPECT_EQ(body.find("root:"), std::string::npos);
    EXPECT_TRUE(body.empty() || body == "elsewhere");
  }
}

// After a 303 the next hop is a GET without the form body.
TEST(WebRequestRedirect, PostSeeOtherContinuesAsGet) {
  LoopbackServer server;
  server.Serve("/form", HttpResponse(303, "", "Location: /done\r\n"));
  server.Serve("/done", HttpResponse(200, "done"));
  WebRequestOptions options = Quick();
  options.method = 1;
  options.formText = "a=1";
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/form", options)), "done");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "a=1");
  EXPECT_EQ(requests[1].method, "GET");
  // The form body is not sent again.
  EXPECT_EQ(requests[1].body, "");
}

// ---- cookies ---------------------------------------------------------------

TEST(WebRequestCookies, SetCookieLinesGatheredInAnyLetterCase) {
  // Every Set-Cookie line counts whatever its letter case. Each name=value keeps its inner blanks
  // and loses its attributes. The X-Note line that names Set-Cookie also adds its whole text as a
  // piece.
  LoopbackServer server;
  // Cookies without a Path attribute land in the process store under /gather.
  server.Serve("/gather/c", HttpResponse(200, "ok",
                                  "Set-Cookie: a=1; path=/c\r\n"
                                  "set-cookie: b=2\r\n"
                                  "SET-COOKIE:  c = 3 ;Secure\r\n"
                                  "X-Note: see Set-Cookie d=4\r\n"));
  // A response without cookies, used to show that the outputs are rewritten on the next call.
  server.Serve("/none", HttpResponse(200, "ok", "X-A: 1\r\n"));
  WebRequestOptions options = Quick();
  // received starts as "untouched" to show that it is overwritten.
  Text headers, received = "untouched";
  options.responseHeaders = &headers;
  options.receivedCookies = &received;
  WebRequest(server.Origin() + "/gather/c", options);
  EXPECT_EQ(received, Text("a=1; b=2; c = 3; X-Note: see Set-Cookie d=4"));
  // In the reported headers, each letter case of Set-Cookie is rewritten to "Set-Cookie"; the
  // values keep their spacing.
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\n"
                          "Set-Cookie: a=1; path=/c\r\n"
                          "Set-Cookie: b=2\r\n"
                          "Set-Cookie:  c = 3 ;Secure\r\n"
                          "X-Note: see Set-Cookie d=4\r\n"
                          "Content-Length: 2\r\n\r\n"));

  // The same options reused: received becomes empty and headers holds only the new response.
  WebRequest(server.Origin() + "/none", options);
  EXPECT_EQ(received, Text(""));
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n"));
}

// A CR inside a Set-Cookie line is turned into a blank, so no X-Evil header line arises. The
// merged cookie string drops the blank, and the next request sends that string as its Cookie.
TEST(WebRequestCookies, BytesInsideReceivedLinesNeverBreakLaterRequests) {
  LoopbackServer server;
  // Raw response bytes: the cookie line holds a lone CR before the text "X-Evil: 1".
  server.Serve("/odd/set", CannedReply{"HTTP/1.1 200 OK\r\n"
                                       "Set-Cookie: a=1\rX-Evil: 1\r\n"
                                       "Content-Length: 2\r\n\r\nok"});
  server.Serve("/odd/next", HttpResponse(200, "ok"));
  WebRequestOptions options = Quick();
  Text cookies, headers;
  options.cookies = &cookies;
  options.responseHeaders = &headers;
  WebRequest(server.Origin() + "/odd/set", options);
  // The CR stands in the reported block as a blank, so the line stays whole.
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\nSet-Cookie: a=1 X-Evil: 1\r\nContent-Length: 2\r\n\r\n"));
  // The merge removes blanks, so "a=1 X-Evil: 1" becomes "a=1X-Evil:1".
  EXPECT_EQ(cookies, Text("a=1X-Evil:1"));
  WebRequest(server.Origin() + "/odd/next", options);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The later request carries no X-Evil header, only the merged Cookie.
  EXPECT_EQ(requests[1].Header("X-Evil"), "");
  EXPECT_EQ(requests[1].Header("Cookie"), "a=1X-Evil:1");
}

// A server that ends a cookie line with a lead byte must not carry the line
// after it into the cookie string, and from there into the next request.
TEST(WebRequestCookies, LeadByteEndingALineKeepsTheNextLineOutOfTheCookies) {
  // A cookie value ending in a lead byte becomes "a=?". The line after it stays a line of its own
  // and never enters the cookie string.
  LoopbackServer server;
  server.Serve("/lead/set", CannedReply{"HTTP/1.1 200 OK\r\n"
                                        "Set-Cookie: a=\xB0\r\n"
                                        "X-Evil: 1\r\n"
                                        "Content-Length: 2\r\n\r\nok"});
  server.Serve("/lead/next", HttpResponse(200, "ok"));
  WebRequestOptions options = Quick();
  Text cookies, received;
  options.cookies = &cookies;
  options.receivedCookies = &received;
  WebRequest(server.Origin() + "/lead/set", options);
  // Received and merged strings alike hold the "?", not the bytes of the next line.
  EXPECT_EQ(received, Text("a=?"));
  EXPECT_EQ(cookies, Text("a=?"));
  WebRequest(server.Origin() + "/lead/next", options);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("X-Evil"), "");
  EXPECT_EQ(requests[1].Header("Cookie"), "a=?");
}

// Received cookies replace supplied ones of the same name. "z=deleted" removes z. Blanks around
// "=" are removed, and received pieces go before the remaining supplied ones.
TEST(WebRequestCookies, SuppliedCookiesAreMergedAndTheStoreIsLeftAlone) {
  LoopbackServer server;
  server.Serve("/own/set", HttpResponse(200, "ok", "Set-Cookie: a=1; Path=/own\r\nSet-Cookie: b = 2\r\nSet-Cookie: z=deleted\r\n"));
  server.Serve("/own/check", HttpResponse(200, "ok"));
  WebRequestOptions options = Quick();
  // a is replaced, z is deleted and k is kept.
  Text cookies = "a=0; z=9; k=v";
  Text received;
  options.cookies = &cookies;
  options.receivedCookies = &received;
  WebRequest(server.Origin() + "/own/set", options);
  EXPECT_EQ(cookies, Text("a=1; b=2; k=v"));
  // The received string as the merged response gave it, one piece per Set-Cookie line.
  EXPECT_EQ(received, Text("a=1;b=2;z=deleted"));
  // The request itself carried the supplied string unchanged, blanks included.
  EXPECT_EQ(server.Requests()[0].Header("Cookie"), "a=0; z=9; k=v");

  // Without cookies of its own the next request sees none of them: they did
  // not go into the process store.
  WebRequest(server.Origin() + "/own/check", Quick());
  // Quick() supplies no cookies, and the earlier cookies are not sent, so none were stored for the
  // process.
  EXPECT_EQ(server.Requests()[1].Header("Cookie"), "");
}

// Without supplied cookies, cookies set by any hop, redirects included, are kept for the process.
// Later requests to the same path send them. A caller who supplies cookies gets only its own.
TEST(WebRequestCookies, ProcessStoreKeepsCookiesOfRedirectsForLaterRequests) {
  LoopbackServer server;
  server.Serve("/store/login",
               HttpResponse(302, "", "Set-Cookie: sid=abc; Path=/store\r\nLocation: /store/home\r\n"));
  server.Serve("/store/home", HttpResponse(200, "home", "Set-Cookie: seen=1; Path=/store\r\n"));
  server.Serve("/store/again", HttpResponse(200, "again"));
  // login redirects to home, and both responses set cookies.
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/store/login", Quick())), "home");
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/store/again", Quick())), "again");

  // A caller with cookies of its own gets no stored cookie added.
  Text own = "mine=1";
  WebRequestOptions withOwn = Quick();
  withOwn.cookies = &own;
  // Supplied cookies stop the stored ones being added.
  WebRequest(server.Origin() + "/store/again", withOwn);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // The first request had nothing stored yet.
  EXPECT_EQ(requests[0].Header("Cookie"), "");
  // The home request already carries the cookie set by the redirect that led to it.
  EXPECT_EQ(requests[1].Header("Cookie"), "sid=abc");  // set by the redirect
  const std::string both = requests[2].Header("Cookie");  // in the store's order
  EXPECT_TRUE(both == "sid=abc; seen=1" || both == "seen=1; sid=abc") << both;
  EXPECT_EQ(requests[3].Header("Cookie"), "mine=1");
}

// A head of about 21 000 bytes comes back whole. The cookie on its last line is still gathered and
// merged ahead of the supplied one.
TEST(WebRequestCookies, HeaderBlockOfAnySizeIsDeliveredWhole) {
  LoopbackServer server;
  std::string lines;
  // Each line is 104 to 106 bytes ("X-Filler-", the index, ": ", 90 bytes and CR LF). 200 lines
  // make about 20 990 bytes.
  for (int i = 0; i < 200; ++i) lines += "X-Filler-" + std::to_string(i) + ": " + std::string(90, 'f') + "\r\n";
  lines += "Set-Cookie: late=1; Path=/big\r\n";
  server.Serve("/big", HttpResponse(200, "big", lines));
  WebRequestOptions options = Quick();
  Text headers, received;
  Text cookies = "old=1";
  options.responseHeaders = &headers;
  options.receivedCookies = &received;
  options.cookies = &cookies;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/big", options)), "big");
  // More than 20000 characters, so no fixed-size header buffer cut the block.
  EXPECT_GT(headers.Length(), 20000);
  EXPECT_EQ(headers, Text("HTTP/1.1 200 OK\r\n" + lines + "Content-Length: 3\r\n\r\n"));
  EXPECT_EQ(received, Text("late=1"));
  // Received piece first, then the remaining supplied one.
  EXPECT_EQ(cookies, Text("late=1; old=1"));
}

// ---- bad input and failures --------------------------------------------------

TEST(WebRequestFailure, UnusableAddressSendsNothingAndTouchesNoOutput) {
  // A server is up, so a request that were sent would be counted. ConnectionCount at the end
  // proves that none was opened.
  LoopbackServer server;
  server.ServeDefault([](const RecordedRequest&) { return CannedReply{HttpResponse(200, "should not be asked")}; });
  const std::string origin = server.Origin();
  // Addresses with CR, LF, tab or other control bytes, and addresses with no host, no scheme, a
  // bad bracket, a blank in the host or a port beyond 65535.
  const std::string addresses[] = {
      origin + "/x\r\nX-Injected: 1",
      origin + "/x\nX-Injected: 1",
      origin + "/x\rX-Injected: 1",
      origin + "/x\tz",
      origin + "/x\x01",
      "\x1f" + origin + "/x",
      "",
      "http://",
      "http:///x",
      "://x",
      " ://x",
      "/://x",
      "http://[/x",
      "http://a b/x",
      "http://127.0.0.1:99999/x",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    WebRequestOptions options = Quick();
    // "a = 1" with blanks shows that the merge never ran: it would have written "a=1".
    Text cookies = "a = 1", received = "untouched", headers = "untouched";
    options.cookies = &cookies;
    options.receivedCookies = &received;
    options.responseHeaders = &headers;
    EXPECT_TRUE(WebRequest(address, options).empty());
    // All three outputs are left exactly as they were.
    EXPECT_EQ(cookies, Text("a = 1"));
    EXPECT_EQ(received, Text("untouched"));
    EXPECT_EQ(headers, Text("untouched"));
  }
  // Checked once, after every address: no connection reached the server.
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

// A refused connection returns an empty body. The outputs are still written: headers and received
// become empty, and the supplied cookies pass through the merge.
TEST(WebRequestFailure, RefusedConnectionGivesNothingButRunsTheMerge) {
  std::uint16_t port;
  {
    LoopbackServer gone;
    port = gone.port();
  }
  // No bound is due before two minutes, so only waiting on one of them can
  // take half of that, however slow the build (a sanitizer's, a loaded machine).
  WebRequestOptions options;
  // All three bounds set to two minutes. The one-minute check below then shows that the refusal,
  // not a timer, ended the request.
  options.connectTimeout = options.stallTimeout = options.totalTimeout = std::chrono::minutes(2);
  Text cookies = "a = 1", received = "untouched", headers = "untouched";
  options.cookies = &cookies;
  options.receivedCookies = &received;
  options.responseHeaders = &headers;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(WebRequest("http://127.0.0.1:" + std::to_string(port) + "/x", options).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
  // The merge ran, so the blanks are gone.
  EXPECT_EQ(cookies, Text("a=1"));
  EXPECT_EQ(received, Text(""));
  EXPECT_EQ(headers, Text(""));
}

// A server that sends nothing, or stops partway through a body, is given up after one second
// without a byte.
TEST(WebRequestFailure, StalledServerIsGivenUp) {
  LoopbackServer server;
  // Sends nothing and keeps the connection open.
  server.Serve("/silent", CannedReply{"", CannedReply::kStall});
  // Announces 100 bytes, sends 7 and then stalls.
  server.Serve("/half", CannedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", CannedReply::kStall});
  WebRequestOptions options;
  options.connectTimeout = std::chrono::seconds(5);
  options.stallTimeout = std::chrono::seconds(1);
  for (const char* path : {"/silent", "/half"}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    const std::string body = AsString(WebRequest(server.Origin() + path, options));
    // Well above the one-second stall bound, and below the five-second connect bound plus slack.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // The stalled body gives back the seven bytes read so far, and the silent one gives nothing.
    EXPECT_EQ(body, std::string(path) == "/half" ? "partial" : "");  // the body read so far
  }
}

// Error statuses still return their bodies. Zero and high bytes come back as sent. Bodies ended by
// closing the connection, or sent in chunks, are returned whole and with the chunk framing
// removed.
TEST(WebRequestBody, ErrorPagesZeroBytesAndUndelimitedBodiesComeBackWhole) {
  LoopbackServer server;
  const std::string withZeros("a\0b\0\0c\xff", 7);
  server.Serve("/missing", HttpResponse(404, "<html>not here</html>"));
  server.Serve("/broken", HttpResponse(500, "server error page"));
  server.Serve("/zeros", HttpResponse(200, withZeros));
  server.Serve("/close", CannedReply{"HTTP/1.1 200 OK\r\n\r\nuntil the connection closes", CannedReply::kClose});
  // Chunks of 3 and 2 bytes, then the zero-size chunk that ends the body.
  server.Serve("/chunked", CannedReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"});
  Text headers;
  WebRequestOptions options = Quick();
  options.responseHeaders = &headers;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/missing", options)), "<html>not here</html>");
  // 22 characters: "HTTP/1.1 " (9) plus "404 Not Found" (13).
  EXPECT_EQ(Left(headers, 22), Text("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/broken", Quick())), "server error page");
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/zeros", Quick())), withZeros);
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/close", Quick())), "until the connection closes");
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/chunked", Quick())), "abcde");
}

// A 100 MiB body must return at full length with every byte in place.
TEST(WebRequestBody, HundredMegabytesComeBackWholeAndInOrder) {
  constexpr std::size_t kSize = 100u * 1024 * 1024;
  std::string body(kSize, '\0');
  // One marker byte every 4096 bytes, cycling through a to z. For example, index 8192 gets 'c'. A
  // chunk landed out of order would shift the markers.
  for (std::size_t i = 0; i < kSize; i += 4096) body[i] = static_cast<char>('a' + (i / 4096) % 26);
  // The final byte is set too, so a missing tail shows up.
  body[kSize - 1] = 'z';
  LoopbackServer server;
  server.Serve("/big", HttpResponse(200, body));
  const Bytes got = WebRequest(server.Origin() + "/big", Quick());
  ASSERT_EQ(got.size(), kSize);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), body.begin()));
}

// A reader of the body as it arrives.
class RecordingReader : public BodyReader {
 public:
  // Clears what was read so far. The test below relies on it to empty a reader that starts with
  // "left from before".
  void Restart() noexcept override { body.clear(); }
  void Read(std::string_view bytes) override {
    body.append(bytes);
    // Counts the calls, so the test can see that a large body arrives in more than one piece.
    ++reads;
  }
  // Everything handed to the reader, in order.
  std::string body;
  std::size_t reads = 0;
};

// A reader is given what WebRequest would have returned, whatever the
// response's framing, after redirects and a provisional response, for a body
// cut short and for one given up at the size bound; the exchange ends alike.
TEST(WebRequestBody, AReaderIsGivenWhatWouldBeReturned) {
  // Each path is fetched twice: once returning the body, and once with a reader, when the return
  // is empty and the reader holds the same bytes. The headers and complete flag must match between
  // the two runs.
  LoopbackServer server;
  // 3 MiB of varied letters, above any single read and under the 4 MiB bound set below.
  std::string large(3u << 20, '\0');
  // The letter at index i is 'a' + (i * 7919) % 26; for example, index 1 gives 'a' + 15, which is
  // 'p'.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + (i * 7919) % 26);
  server.Serve("/page", HttpResponse(200, "<html>page</html>"));
  server.Serve("/missing", HttpResponse(404, "<html>not here</html>"));
  server.Serve("/zeros", HttpResponse(200, std::string("a\0b\0\0c\xff", 7)));
  server.Serve("/chunked", CannedReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"});
  server.Serve("/close", CannedReply{"HTTP/1.1 200 OK\r\n\r\nuntil the connection closes", CannedReply::kClose});
  // A 100 Continue head, then the real response. The body is that of the 200.
  server.Serve("/continue", CannedReply{"HTTP/1.1 100 Continue\r\n\r\n" + HttpResponse(200, "after continue")});
  server.Serve("/large", HttpResponse(200, large));
  server.Serve("/hop", HttpResponse(302, "hop body", "Location: /page\r\n"));
  server.Serve("/half", CannedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", CannedReply::kStall});
  // A body without a length that never ends, sent in 64 KiB pieces until the 4 MiB bound.
  server.Serve("/endless", CannedReply{"HTTP/1.1 200 OK\r\n\r\n", CannedReply::kEndless, std::string(64 * 1024, 'e')});
  const struct {
    const char* path;
    bool noRedirect = false;
    std::string expected;
  } cases[] = {
      {"/page", false, "<html>page</html>"},
      {"/missing", false, "<html>not here</html>"},
      {"/zeros", false, std::string("a\0b\0\0c\xff", 7)},
      {"/chunked", false, "abcde"},
      {"/close", false, "until the connection closes"},
      {"/continue", false, "after continue"},
      {"/large", false, large},
      {"/hop", false, "<html>page</html>"},
      {"/hop", true, "hop body"},
      {"/half", false, "partial"},  // the body read so far
      {"/endless", false, ""},      // past the bound: the failure result
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    WebRequestOptions options = Quick();
    // One second of silence ends /half quickly.
    options.stallTimeout = 1s;
    // 4 MiB: /large fits and /endless does not.
    options.maxBodyBytes = 4u << 20;
    options.noRedirect = c.noRedirect;
    Text headers;
    bool complete = false;
    options.responseHeaders = &headers;
    options.complete = &complete;
    EXPECT_EQ(AsString(WebRequest(server.Origin() + c.path, options)), c.expected);
    // Kept to compare against the run with a reader.
    const Text returnedHeaders = headers;
    const bool returnedComplete = complete;

    RecordingReader reader;
    // Restart must clear this before the body arrives.
    reader.body = "left from before";
    options.bodyReader = &reader;
    // With a reader attached, the return value is empty whatever the body.
    EXPECT_TRUE(WebRequest(server.Origin() + c.path, options).empty());
    EXPECT_EQ(reader.body, c.expected);
    EXPECT_EQ(headers, returnedHeaders);
    EXPECT_EQ(complete, returnedComplete);
    if (c.expected == large) {
      // The 3 MiB body arrived in several Read calls, not in one at the end.
      EXPECT_GT(reader.reads, 1u);  // in pieces, as it arrived
    }
  }
  // No response at all, or no request: no body, whatever the reader held.
  for (const char* address : {"http://127.0.0.1:1/x", "://nothing"}) {
    RecordingReader reader;
    reader.body = "left from before";
    WebRequestOptions options = Quick();
    options.bodyReader = &reader;
    EXPECT_TRUE(WebRequest(address, options).empty());
    EXPECT_EQ(reader.body, "") << address;
  }
}

// ---- bounds: size, total deadline, cancel ------------------------------------

using Clock = std::chrono::steady_clock;

// Seconds since start, with a fractional part, for comparing against bounds such as 1.4 s.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The failure result of an exchange that was given up: nothing of it reaches
// the caller, not even the blanks the merge would have taken out.
void ExpectFailureResult(const Bytes& body, const Text& cookies, const Text& received, const Text& headers,
                         bool complete) {
  // The size is printed on failure, rather than a body that could be megabytes long.
  EXPECT_TRUE(body.empty()) << body.size() << " bytes";
  // Blanks and the old s value unchanged: the merge did not run, unlike after a refused
  // connection.
  EXPECT_EQ(cookies, Text("a = 1; s=old"));
  EXPECT_EQ(received, Text(""));
  EXPECT_EQ(headers, Text(""));
  // complete false marks the exchange as given up.
  EXPECT_FALSE(complete);
}

// One exchange against a hostile or merely large answer: what the server
// sends, the bounds given, and how it must end.
struct BoundCase {
  const char* what;
  // What the server sends, including any endless repetition, pause or close.
  CannedReply reply;
  // Body size limit for the case. Every case uses 1 MiB.
  std::size_t maxBodyBytes;
  std::chrono::milliseconds totalTimeout;
  // Expected body when givenUp is false; otherwise unused.
  std::string body;          // expected when whole
  bool givenUp;              // the failure result
  // Lower bound on the time taken, so that a deadline is shown to be waited for, not hit early. 0
  // means no lower bound.
  double atLeastSeconds;     // a deadline is not cut short either
};

// Exactly 1 MiB, the bound used in every case.
const std::string kMiB(1u << 20, 'm');
// One chunk of 0x4000 (16 384) bytes with its hex size line and trailing CR LF. It is repeated
// endlessly for the chunked case.
const std::string kChunk16K = "4000\r\n" + std::string(0x4000, 'c') + "\r\n";

// Size bounds apply to announced and unannounced lengths alike: 1 MiB is accepted and 1 MiB plus
// one byte is refused. Deadlines cut off slow bodies and slow header sections even though every
// byte arrives well within the stall bound.
const BoundCase kBoundCases[] = {
    {"an endless body without a length ends at the bound",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\n\r\n", CannedReply::kEndless, std::string(64 * 1024, 'e')},
     1u << 20, 20s, "", true, 0},
    {"an endless chunked body ends at the bound",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nTransfer-Encoding: chunked\r\n\r\n", CannedReply::kEndless,
                 kChunk16K},
     1u << 20, 20s, "", true, 0},
    {"a length past the bound is refused before its body",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nContent-Length: 1099511627776\r\n\r\n",
                 CannedReply::kEndless, std::string(64 * 1024, 'l'), 1s},
     1u << 20, 20s, "", true, 0},
    {"a body of exactly the bound comes back whole",
     CannedReply{HttpResponse(200, kMiB, "Set-Cookie: s=new\r\n")}, 1u << 20, 20s, kMiB, false, 0},
    {"one byte past the bound is too much, announced or not",
     CannedReply{HttpResponse(200, kMiB + "!", "Set-Cookie: s=new\r\n")}, 1u << 20, 20s, "", true, 0},
    {"one byte past the bound, unannounced",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nConnection: close\r\n\r\n" + kMiB + "!", CannedReply::kClose},
     1u << 20, 20s, "", true, 0},
    {"a body trickling one byte every 0.3 s ends at the deadline",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\n\r\n", CannedReply::kEndless, "t", 300ms}, 1u << 20, 1500ms,
     "", true, 1.4},
    {"a header section trickling byte by byte ends at the deadline",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nX-Slow: ", CannedReply::kEndless, "h", 300ms}, 1u << 20,
     1500ms, "", true, 1.4},
    {"a slow answer within the deadline is whole",
     CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nContent-Length: 4\r\n\r\nslow"}, 1u << 20, 1500ms, "slow",
     false, 0},
};

// Each case runs against one path whose canned reply is replaced. Given-up cases must leave the
// failure result, and whole ones the merged cookies.
TEST(WebRequestBounds, SizeAndDeadlineGiveTheFailureResult) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  for (const BoundCase& c : kBoundCases) {
    SCOPED_TRACE(c.what);
    // Serve on the same path replaces the previous case's reply.
    server.Serve("/bound", c.reply);
    WebRequestOptions options = Quick();
    options.maxBodyBytes = c.maxBodyBytes;
    options.totalTimeout = c.totalTimeout;
    // The supplied cookies contain blanks and an s the reply sets, so the merge can be told apart
    // from no merge.
    Text cookies = "a = 1; s=old", received = "untouched", headers = "untouched";
    // Starts at the opposite of the expected value, so the check shows that WebRequest wrote it.
    bool complete = !c.givenUp;
    options.cookies = &cookies;
    options.receivedCookies = &received;
    options.responseHeaders = &headers;
    options.complete = &complete;
    const auto started = Clock::now();
    const Bytes body = WebRequest(server.Origin() + "/bound", options);
    const double took = SecondsSince(started);
    EXPECT_GE(took, c.atLeastSeconds);
    // Each case must end within three seconds past its total deadline.
    EXPECT_LT(took, std::chrono::duration<double>(c.totalTimeout).count() + 3.0);
    if (c.givenUp) {
      ExpectFailureResult(body, cookies, received, headers, complete);
    } else {
      EXPECT_EQ(AsString(body), c.body);
      // Merged: the received s first, then a with its blanks removed.
      EXPECT_EQ(cookies, Text("s=new; a=1"));
      EXPECT_EQ(received, Text("s=new"));
      EXPECT_TRUE(complete);
    }
  }
}

// With no options set, bodies are bounded at 256 MiB (256 << 20), exchanges at 120 s, and there is
// no cancel flag.
TEST(WebRequestBounds, DefaultsAreAQuarterGibibyteAndTwoMinutes) {
  const WebRequestOptions options;
  EXPECT_EQ(options.maxBodyBytes, std::size_t{256} << 20);
  EXPECT_EQ(options.totalTimeout, 120s);
  EXPECT_EQ(options.cancelled, nullptr);
}

// Five hops of 400 ms each take two seconds in all. A one-second total bound must stop the chain
// before the last target; ten seconds lets it arrive.
TEST(WebRequestBounds, DeadlineCoversEveryHop) {
  // Each hop answers in time; together they do not.
  LoopbackServer server;
  for (int i = 0; i < 5; ++i) {
    // Each handler sleeps before redirecting to the next hop: /hop0 to /hop1, and so on up to
    // /hop5.
    server.Serve("/hop" + std::to_string(i), [i](const RecordedRequest&) {
      std::this_thread::sleep_for(400ms);
      return CannedReply{HttpResponse(302, "", "Location: /hop" + std::to_string(i + 1) + "\r\n")};
    });
  }
  server.Serve("/hop5", HttpResponse(200, "arrived"));
  WebRequestOptions options = Quick();
  options.totalTimeout = 1s;
  EXPECT_TRUE(WebRequest(server.Origin() + "/hop0", options).empty());
  // The final target was never asked for within the one-second bound.
  for (const RecordedRequest& request : server.Requests()) EXPECT_NE(request.target, "/hop5");
  options.totalTimeout = 10s;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/hop0", options)), "arrived");
}

// A port whose connections never complete: its listener takes none from the
// queue and the queue is full, so the kernel drops every further SYN.
class NeverAccepting {
 public:
  // Binds an ephemeral loopback port and listens with a backlog of 0. Four non-blocking connects
  // then fill the queue. On any failure port_ stays 0, which the cancel test checks.
  NeverAccepting() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in bind picks a free port; getsockname reads back the one chosen.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Four connects stand in the queue with nothing accepting them, so later connects get no
    // answer to their SYN.
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      // The result is not needed: a non-blocking connect may still be in progress, and it only has
      // to occupy the queue.
      [[maybe_unused]] const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
  }
  // Closes the filler sockets and the listener, freeing the port.
  ~NeverAccepting() {
    for (int fd : fillers_) ::close(fd);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

// Connections to the port that wait for the peer's answer to their SYN.
int ConnectionsWaitingFor(std::uint16_t port) {
  // Room for the 13-character key plus its terminating zero.
  char remote[16];
  // The remote column as /proc/net/tcp writes it: the loopback address in hex, a colon, and the
  // port as four upper-case hex digits.
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  int count = 0;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // Skips the heading line before the per-connection rows.
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, rem, state;
    // Only the first four fields are read: slot, local address, remote address and state.
    fields >> slot >> local >> rem >> state;
    if (rem == remote && state == "02") ++count;  // SYN_SENT
  }
  return count;
}

// A body reader that tells when the body has begun.
class WatchingReader : public BodyReader {
 public:
  // The mutex guards each member, because Read and Restart run on WebRequest's thread while the
  // test's canceller thread waits and reads.
  void Restart() noexcept override {
    std::lock_guard lock(mutex_);
    body_.clear();
    restarted_ = true;
  }
  // Wakes WaitForBytes for each piece that arrives.
  void Read(std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    body_.append(bytes);
    began_.notify_all();
  }
  // True once any byte has arrived within the time given; false if the wait ran out first.
  bool WaitForBytes(std::chrono::milliseconds within) {
    std::unique_lock lock(mutex_);
    return began_.wait_for(lock, within, [&] { return !body_.empty(); });
  }
  std::string body() {
    std::lock_guard lock(mutex_);
    return body_;
  }
  bool restarted() {
    std::lock_guard lock(mutex_);
    return restarted_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable began_;
  std::string body_;
  // Set by Restart and never cleared, so the test can see that Restart was called at least once.
  bool restarted_ = false;
};

// The cancel flag turns as soon as the exchange is seen to wait where the case
// says: a SYN without an answer, a TLS greeting that the server took, a request
// that it took, the first bytes of a body.
TEST(WebRequestCancel, GivesUpPromptlyWhereverItWaits) {
  // For each waiting point, a second thread sets the flag once the exchange is seen waiting there.
  // The request must then return within kEnough with the failure result.
  LoopbackServer server;
  LoopbackServer tlsSilent;  // a plain server: a TLS greeting gets no answer
  NeverAccepting unreachable;
  // Without a port that never answers, the SYN case could not reach its waiting point.
  ASSERT_NE(unreachable.port(), 0);
  server.Serve("/headers", CannedReply{"", CannedReply::kStall});
  // Sends part of a body, then stalls with the connection open.
  server.Serve("/body", CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\nContent-Length: 100\r\n\r\npart",
                                    CannedReply::kStall});
  // Sends 1 KiB every 20 ms without end.
  server.Serve("/flowing", CannedReply{"HTTP/1.1 200 OK\r\nSet-Cookie: s=new\r\n\r\n", CannedReply::kEndless,
                                       std::string(1024, 'f'), 20ms});
  enum class Waits { ForSyn, ForHandshake, ForHeaders, InBody };
  const struct {
    const char* what;
    std::string address;
    Waits waits;
  } cases[] = {
      {"waiting for the connection", "http://127.0.0.1:" + std::to_string(unreachable.port()) + "/x", Waits::ForSyn},
      {"waiting for the TLS handshake", "https://127.0.0.1:" + std::to_string(tlsSilent.port()) + "/x",
       Waits::ForHandshake},
      {"waiting for the response headers", server.Origin() + "/headers", Waits::ForHeaders},
      {"waiting in the middle of the body", server.Origin() + "/body", Waits::InBody},
      {"while the body keeps coming", server.Origin() + "/flowing", Waits::InBody},
  };
  // Far below the request's own limits (30 s to connect, a minute without a
  // byte), and far above the few tens of milliseconds a cancel takes.
  constexpr auto kEnough = 10s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> cancelled{false};
    // Defaults, not Quick(): every timer is long, so only the flag can end these waits in time.
    WebRequestOptions options;  // the long default limits: only the cancel can end these
    options.cancelled = &cancelled;
    // Needed by the handshake case. The plain cases do not use it.
    options.caFile = kTestData + "/ca.pem";
    Text cookies = "a = 1; s=old", received = "untouched", headers = "untouched";
    bool complete = true;
    options.cookies = &cookies;
    options.receivedCookies = &received;
    options.responseHeaders = &headers;
    options.complete = &complete;
    WatchingReader reader;
    // Only the body cases use a reader, because the body's first bytes are their waiting point.
    if (c.waits == Waits::InBody) options.bodyReader = &reader;
    // Baselines taken before starting, so that only this exchange's SYN, bytes or request count as
    // reaching the point.
    const int synsBefore = ConnectionsWaitingFor(unreachable.port());
    const std::size_t bytesBefore = tlsSilent.BytesReceived();
    const std::size_t requestsBefore = server.RequestCount();
    bool reached = false;
    Clock::time_point flipped;
    // Sets the flag once the point is reached, or after kEnough if it never is. reached records
    // which of the two happened.
    std::thread canceller([&] {
      switch (c.waits) {
        case Waits::ForSyn: {
          const auto end = Clock::now() + kEnough;
          // Polls the kernel's table every 5 ms until one more connection waits for its SYN answer
          // than before.
          while (!(reached = ConnectionsWaitingFor(unreachable.port()) > synsBefore) && Clock::now() < end)
            std::this_thread::sleep_for(5ms);
          break;
        }
        case Waits::ForHandshake: reached = tlsSilent.WaitForBytes(bytesBefore + 1, kEnough); break;
        case Waits::ForHeaders: reached = server.WaitForRequests(requestsBefore + 1, kEnough); break;
        case Waits::InBody: reached = reader.WaitForBytes(kEnough); break;
      }
      // Noted before the flag is set, so the measured delay covers the whole response to the
      // cancel.
      flipped = Clock::now();
      // Set last, after flipped and reached are written.
      cancelled = true;
    });
    const Bytes body = WebRequest(c.address, options);
    const auto returned = Clock::now();
    // After join, reached and flipped may be read here.
    canceller.join();
    EXPECT_TRUE(reached) << "the exchange never got there";
    EXPECT_LT(returned - flipped, kEnough);
    // A cancel gives the same result as a bound: nothing reaches the caller and the merge does not
    // run.
    ExpectFailureResult(body, cookies, received, headers, complete);
    if (c.waits == Waits::InBody) {
      // The body already delivered to the reader was taken back through Restart.
      EXPECT_TRUE(reader.restarted());
      EXPECT_EQ(reader.body(), "");
    }
  }
}

// A flag already set sends no request at all. Clearing the flag lets the same options run
// normally.
TEST(WebRequestCancel, AlreadyCancelledSendsNothing) {
  LoopbackServer server;
  server.Serve("/x", HttpResponse(200, "ok"));
  std::atomic<bool> cancelled{true};
  WebRequestOptions options = Quick();
  options.cancelled = &cancelled;
  EXPECT_TRUE(WebRequest(server.Origin() + "/x", options).empty());
  EXPECT_EQ(server.RequestCount(), 0u);
  // A flag that stays false changes nothing.
  cancelled = false;
  EXPECT_EQ(AsString(WebRequest(server.Origin() + "/x", options)), "ok");
}

// What became of the exchange, beside its body.
TEST(WebRequestOutcome, StatusFinalAddressTypeAndPeer) {
  // outcome reports the final response: its status, the address after redirects, its Content-Type
  // and the peer's IP. Failures set an error kind instead.
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  // A redirect with an empty body that points to a 404.
  server.Serve("/from", CannedReply{"HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n"});
  server.Serve("/to", HttpResponse(404, "gone", "Content-Type: text/html; charset=GBK\r\n"));
  WebRequestOutcome outcome;
  WebRequestOptions options;
  options.outcome = &outcome;
  EXPECT_EQ(AsString(WebRequest(Text(server.Origin() + "/from"), options)), "gone");
  EXPECT_EQ(outcome.error, WebRequestOutcome::Error::kNone);
  // The status of the final response, not the 302.
  EXPECT_EQ(outcome.status, 404);
  EXPECT_EQ(outcome.finalAddress, server.Origin() + "/to");
  EXPECT_EQ(outcome.contentType, "text/html; charset=GBK");
  EXPECT_EQ(outcome.peerAddress, "127.0.0.1");
  EXPECT_FALSE(outcome.stoppedAtHeaders);

  // Port 1 on loopback refuses the connection, giving kRefused with status 0 and a non-empty
  // detail.
  WebRequest(Text("http://127.0.0.1:1/"), options);
  EXPECT_EQ(outcome.error, WebRequestOutcome::Error::kRefused);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.detail.empty());
  // An empty address reports kNoAddress. The same outcome object is reused, so every field is
  // rewritten on each call.
  WebRequest(Text(""), options);
  EXPECT_EQ(outcome.error, WebRequestOutcome::Error::kNoAddress);
}

// stopAtHeaders is given each response's Content-Type. Returning true ends the exchange after the
// headers with an empty body and no error.
TEST(WebRequestOutcome, StopAtHeadersReadsNoBody) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  // A body that never ends: only a request that stops at the headers returns.
  server.Serve("/movie", CannedReply{"HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n\r\n", CannedReply::kEndless,
                                     std::string(65536, 'm'), 0ms});
  server.Serve("/page", HttpResponse(200, "<html></html>", "Content-Type: text/html\r\n"));
  WebRequestOutcome outcome;
  WebRequestOptions options;
  options.outcome = &outcome;
  std::vector<std::string> asked;
  // Records each type it is given and stops only at video types.
  options.stopAtHeaders = [&asked](std::string_view type) {
    asked.emplace_back(type);
    return type.starts_with("video/");
  };
  EXPECT_TRUE(WebRequest(Text(server.Origin() + "/movie"), options).empty());
  EXPECT_TRUE(outcome.stoppedAtHeaders);
  EXPECT_EQ(outcome.error, WebRequestOutcome::Error::kNone);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(AsString(WebRequest(Text(server.Origin() + "/page"), options)), "<html></html>");
  EXPECT_FALSE(outcome.stoppedAtHeaders);
  // Asked once per response, in order.
  EXPECT_EQ(asked, (std::vector<std::string>{"video/webm", "text/html"}));
}

// allowPeer is asked for the peer's IP and port before each hop. Refusing the second hop's peer
// ends with kPeerRefused, the second server sees no request, and received is emptied.
TEST(WebRequestOutcome, AllowPeerIsAskedAtEveryHop) {
  LoopbackServer first, second;
  ASSERT_TRUE(first.ok() && second.ok());
  first.Serve("/hop", CannedReply{"HTTP/1.1 302 Found\r\nLocation: " + second.Origin() + "/end\r\nContent-Length: 0\r\n\r\n"});
  second.Serve("/end", HttpResponse(200, "end"));
  WebRequestOutcome outcome;
  WebRequestOptions options;
  options.outcome = &outcome;
  std::vector<int> ports;
  options.allowPeer = [&](std::string_view peer, int port) {
    EXPECT_EQ(peer, "127.0.0.1");
    ports.push_back(port);
    // Allows only the first server's port.
    return port != second.port();
  };
  Text received = "x";
  options.receivedCookies = &received;
  EXPECT_TRUE(WebRequest(Text(first.Origin() + "/hop"), options).empty());
  EXPECT_EQ(outcome.error, WebRequestOutcome::Error::kPeerRefused);
  // Asked for the first server, then for the redirect's target, before any request reached it.
  EXPECT_EQ(ports, (std::vector<int>{first.port(), second.port()}));
  EXPECT_EQ(second.RequestCount(), 0u);
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace telvoro
