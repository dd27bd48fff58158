// The one address parser on any bytes, zero bytes included: what it reads is
// self-consistent (an origin read again is itself, a web address has an
// origin), the request's parts hold the shape their callers count on, and an
// address put together from known parts gives those parts back, whatever was
// pasted in front of its scheme.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/address.h"
#include "web/web_request.h"

using namespace telvoro;

namespace {

// Keeps the bytes that may stand in a host name, lower case.
std::string HostBytes(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') out += c;
  }
  return out;
}

bool Lower(std::string_view s) {
  for (char c : s)
    if (c >= 'A' && c <= 'Z') return false;
  return true;
}

// A host holds ":" only inside an IPv6 literal's brackets.
bool ColonOutsideBrackets(const Text& host) {
  const std::string& h = host.bytes();
  return h.find(':') != std::string::npos && !(h.starts_with("[") && h.find(']') != std::string::npos);
}

void CheckParsed(std::string_view raw) {
  AddressError error = AddressError::kMalformed;
  const std::optional<Address> parsed = ParseAddress(raw, &error);
  FUZZ_CHECK(parsed.has_value() == (error == AddressError::kNone));
  const std::string scheme = AddressScheme(raw);
  FUZZ_CHECK(Lower(scheme));
  if (parsed) {
    FUZZ_CHECK(parsed->scheme == scheme && !scheme.empty());
    FUZZ_CHECK(parsed->host.find_first_of("/?#@ \t\r\n") == std::string::npos);
    FUZZ_CHECK(!parsed->port || (*parsed->port >= 0 && *parsed->port <= 65535));
    if (!parsed->host.empty()) FUZZ_CHECK(parsed->rest.starts_with("/"));
    else FUZZ_CHECK(raw.ends_with(parsed->rest));
  }
  const std::optional<std::string> origin = Origin(raw);
  FUZZ_CHECK(origin.has_value() == (parsed && !parsed->host.empty()));
  // An origin is itself an address of that origin.
  if (origin) FUZZ_CHECK(Origin(*origin) == origin && Lower(*origin));
  if (IsWebAddress(raw)) FUZZ_CHECK(origin && (scheme == "http" || scheme == "https"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const std::string front = in.ConsumeRandomLengthString(16);
  const std::string host = HostBytes(in.ConsumeRandomLengthString(32));
  const auto port = in.ConsumeIntegral<std::uint16_t>();
  const std::string tail = in.ConsumeRandomLengthString(64);
  const std::string raw = in.ConsumeRemainingBytesAsString();

  // Any address.
  CheckParsed(raw);
  {
    const Text address(raw);
    const Text host0 = UrlHost(address);
    const Text hostPort = UrlHost(address, true);
    FUZZ_CHECK(Find(host0, "/") == -1 && Find(hostPort, "/") == -1);
    FUZZ_CHECK(!ColonOutsideBrackets(host0));
    FUZZ_CHECK(ToLower(hostPort) == hostPort);
    FUZZ_CHECK(Left(hostPort, host0.Length()) == host0);
    FUZZ_CHECK(Left(UrlPath(address), 1) == Text("/"));
    const int port0 = UrlPort(address);
    FUZZ_CHECK(port0 >= 0 && port0 <= 65535);
    if (hostPort == host0) FUZZ_CHECK(port0 == (UrlSecure(address) ? 443 : 80));
    else FUZZ_CHECK(hostPort == host0 + ":" + std::to_string(port0));
    if (host0.empty()) FUZZ_CHECK(hostPort.empty());
    const Text value = ValueAfterColon(address);
    FUZZ_CHECK(Trim(value) == value);
    FUZZ_CHECK(value.empty() || address.bytes().find(value.bytes()) != std::string::npos);
  }

  // An address of known parts: something pasted in front (without "/" or
  // "://" of its own), the scheme, host, port and path. The host begins with a
  // letter, so that it is no IPv4 address in a short form (which curl, as
  // browsers do, writes out in full); the path holds no blank or control
  // byte, and no "#" (a fragment left empty is dropped).
  if (!host.empty()) {
    std::string pasted;
    for (char c : front)
      if (c != '/' && c != ':' && c != '\0') pasted += c;
    const bool secure = flags & 1;
    const bool withScheme = (flags & 2) || !pasted.empty();
    const bool withPort = flags & 4;
    std::string path;
    for (char c : tail)
      if (static_cast<unsigned char>(c) > 0x20 && c != 0x7f && c != '#') path += c;
    if (!path.empty() && path[0] != '/') path.insert(path.begin(), '/');
    const std::string name = "h" + host;
    std::string built = withScheme ? pasted + (secure ? "HTTPS://" : "http://") : "";
    built += name;
    if (withPort) built += ":" + std::to_string(port);
    built += path;
    const Text a(built);
    FUZZ_CHECK(UrlHost(a) == Text(name));
    FUZZ_CHECK(UrlHost(a, true) == Text(withPort ? name + ":" + std::to_string(port) : name));
    FUZZ_CHECK(UrlPath(a) == Text(path.empty() ? "/" : path));
    FUZZ_CHECK(UrlSecure(a) == (withScheme && secure));
    FUZZ_CHECK(UrlPort(a) == (withPort ? port : (withScheme && secure) ? 443 : 80));
    const std::string plain = (secure ? "https://" : "http://") + name + (withPort ? ":" + std::to_string(port) : "") + path;
    const std::optional<Address> parsed = ParseAddress(plain);
    FUZZ_CHECK(parsed && parsed->host == name && parsed->rest == (path.empty() ? "/" : path));
    FUZZ_CHECK(IsWebAddress(plain));
  }
  return 0;
}
