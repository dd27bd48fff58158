// Address parts as the request uses them. They work on the address as the
// caller gave it: no escapes are decoded and a user name gets no special care.

#include "text/text.h"
#include "web/web_request.h"
#include "web/web_request_internal.h"

namespace telvoro {

namespace internal {

// The first "://" with no "/" in front of it: whatever was pasted before the
// scheme (" http://", "视频地址：http://") is passed over, while an "http://" in
// the query of an address without a scheme ("a.b.c/?u=http://d.e/") is not
// taken for one. Find steps over two-byte characters as units.
int SchemeMarker(const Text& address) {
  const int marker = Find(address, "://");
  if (marker == -1) return -1;
  const int slash = Find(address, "/");
  return slash < marker ? -1 : marker;
}

}  // namespace internal

namespace {

using internal::SchemeMarker;

// Position (1-based) where the host begins.
int HostStart(const Text& address) {
  const int marker = SchemeMarker(address);
  return marker == -1 ? 1 : marker + 3;
}

}  // namespace

Text UrlHost(const Text& address, bool keepPort) {
  Text u = ToLower(address);
  if (Right(u, 1) != Text("/")) u += "/";
  // The host runs from its start to the next "/" (there is one: see above).
  const int start = HostStart(u);
  u = Mid(u, start, Find(u, "/", start) - start);
  if (!keepPort) {
    const int c = Find(u, ":");
    if (c != -1) u = Left(u, c - 1);
  }
  return u;
}

int UrlPort(const Text& address) {
  const Text h = UrlHost(address, true);
  const int c = FindLast(h, ":");
  if (c == -1) return UrlSecure(address) ? 443 : 80;
  return ToInteger(Right(h, h.Length() - c));
}

Text UrlPath(const Text& address) {
  // The object name begins at the first "/" after the host's start.
  const int b = Find(address, "/", HostStart(address), true);
  if (b <= 0) return "/";
  return Right(address, address.Length() - b + 1);
}

bool UrlSecure(const Text& address) {
  const int marker = SchemeMarker(address);
  return marker > 5 && ToLower(Mid(address, marker - 5, 5)) == Text("https");
}

Text ValueAfterColon(const Text& text) {
  const int c = Find(text, ":");
  if (c == -1) return Text();
  return Trim(Right(text, text.Length() - c));
}

}  // namespace telvoro
