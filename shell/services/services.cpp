#include "shell/services/services.h"

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <string_view>

#include <telvoro/config.h>

#include "text/encoding.h"
#include "web/address.h"
#include "web/web_request.h"

namespace telvoro::shell {

bool CheckOnline() {
  // GIO picks NetworkManager's view when it runs, else the kernel's routing
  // table: a default route counts as full connectivity there. A captive portal
  // or a network without a way out is not the internet.
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  if (!monitor || !g_network_monitor_get_network_available(monitor)) return false;
  return g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL;
}

namespace {

// The status code of a response header block's status line ("HTTP/1.1 200 OK"), 0 when it has none.
int StatusOf(const Text& responseHeaders) {
  const std::string& h = responseHeaders.bytes();
  if (h.compare(0, 5, "HTTP/") != 0) return 0;
  const std::size_t space = h.find(' ');
  if (space == std::string::npos || h.size() < space + 4) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (h[i] < '0' || h[i] > '9') return 0;
    status = status * 10 + (h[i] - '0');
  }
  return status;
}

}  // namespace

Bytes DownloadWholePage(const Text& address) { return DownloadWholePage(address, DownloadLimits{}); }

Bytes DownloadWholePage(const Text& address, const DownloadLimits& limits) {
  // Web addresses only, named with their scheme: the request itself would take
  // anything else for a host name.
  const std::string scheme = AddressScheme(address.bytes());
  if ((scheme != "http" && scheme != "https") || !ParseAddress(address.bytes())) return {};

  WebRequestOptions options;
  // The agent tells the program's own reads from the browser control's visit.
  // Never from a cache: curl keeps none, and the headers ask proxies and
  // servers in between for a fresh copy too.
  options.headers = Text(std::string("User-Agent: Telvoro/") + config::kVersion + "\r\nCache-Control: no-cache\r\nPragma: no-cache");
  // A cookie string of its own, thrown away: the page read neither sends the
  // process's cookies nor keeps any.
  Text cookies;
  options.cookies = &cookies;
  Text responseHeaders;
  options.responseHeaders = &responseHeaders;
  bool complete = false;
  options.complete = &complete;
  options.connectTimeout = std::chrono::milliseconds(limits.connectTimeoutMs);
  options.stallTimeout = std::chrono::milliseconds(limits.stallTimeoutMs);
  options.totalTimeout = std::chrono::milliseconds(limits.totalTimeoutMs);
  options.maxBodyBytes = limits.maxBytes;

  Bytes body = WebRequest(address, options);
  // Only a whole page of a success counts: an error page or a body cut short is nothing.
  const int status = StatusOf(responseHeaders);
  if (!complete || status < 200 || status > 299) return {};
  return body;
}

Bytes ConvertEncodingStrict(const Bytes& input, const Text& from, const Text& to) {
  const auto out = ConvertStrict(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
                                 from.c_str(), to.c_str());
  if (!out) return {};
  return Bytes(out->begin(), out->end());
}

}  // namespace telvoro::shell
