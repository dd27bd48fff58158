// The address parts on any address: the host is one lower-case piece without
// "/" (nor ":" unless the port is kept), the path is the address's own tail,
// the port comes from the host; and an address put together from known parts
// gives those parts back, whatever was pasted in front of its scheme.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "web/web_request.h"
#include "web/web_request_internal.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto flags = in.ConsumeIntegral<std::uint8_t>();
  const std::string front = in.ConsumeRandomLengthString(16);
  const std::string host = HostBytes(in.ConsumeRandomLengthString(32));
  const auto port = in.ConsumeIntegral<std::uint16_t>();
  const std::string tail = in.ConsumeRandomLengthString(64);
  const Text address(in.ConsumeRemainingBytesAsString());

  // Any address.
  {
    const Text host0 = UrlHost(address);
    const Text hostPort = UrlHost(address, true);
    FUZZ_CHECK(Find(host0, "/") == -1 && Find(hostPort, "/") == -1);
    FUZZ_CHECK(Find(host0, ":") == -1);
    FUZZ_CHECK(ToLower(hostPort) == hostPort);
    FUZZ_CHECK(Left(hostPort, host0.Length()) == host0);
    const Text path = UrlPath(address);
    FUZZ_CHECK(Left(path, 1) == Text("/"));
    FUZZ_CHECK(path == Text("/") || Right(address, path.Length()) == path);
    const int port0 = UrlPort(address);
    const int colon = FindLast(hostPort, ":");
    if (colon == -1) FUZZ_CHECK(port0 == (UrlSecure(address) ? 443 : 80));
    else FUZZ_CHECK(port0 == ToInteger(Right(hostPort, hostPort.Length() - colon)));
    // The secure flag belongs to the scheme that the host follows.
    const int marker = internal::SchemeMarker(address);
    FUZZ_CHECK(marker == -1 || (Mid(address, marker, 3) == Text("://") && Find(Left(address, marker), "/") == -1));
    if (UrlSecure(address)) FUZZ_CHECK(marker > 5);
    const Text value = ValueAfterColon(address);
    FUZZ_CHECK(Trim(value) == value);
    FUZZ_CHECK(value.empty() || address.bytes().find(value.bytes()) != std::string::npos);
  }

  // An address of known parts: something pasted in front (without "/" or
  // "://" of its own), the scheme, host, port and path.
  if (!host.empty()) {
    std::string pasted;
    for (char c : front)
      if (c != '/' && c != ':' && c != '\0') pasted += c;
    const bool secure = flags & 1;
    const bool withScheme = (flags & 2) || !pasted.empty();
    const bool withPort = flags & 4;
    std::string path;
    for (char c : tail)
      if (c != '\0') path += c;
    if (!path.empty() && path[0] != '/') path.insert(path.begin(), '/');
    std::string built = withScheme ? pasted + (secure ? "HTTPS://" : "http://") : "";
    built += host;
    if (withPort) built += ":" + std::to_string(port);
    built += path;
    const Text a(built);
    FUZZ_CHECK(UrlHost(a) == Text(host));
    FUZZ_CHECK(UrlHost(a, true) == Text(withPort ? host + ":" + std::to_string(port) : host));
    FUZZ_CHECK(UrlPath(a) == Text(path.empty() ? "/" : path));
    FUZZ_CHECK(UrlSecure(a) == (withScheme && secure));
    FUZZ_CHECK(UrlPort(a) == (withPort ? port : (withScheme && secure) ? 443 : 80));
  }
  return 0;
}
