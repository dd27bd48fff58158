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

Bytes DownloadWholePage(const Text& address, const RequestBounds& bounds) {
  // Web addresses only, named with their scheme: the request itself would take
  // anything else for a host name.
  const std::string scheme = AddressScheme(address.bytes());
  if ((scheme != "http" && scheme != "https") || !ParseAddress(address.bytes())) return {};

  WebRequestOptions options;
  static_cast<RequestBounds&>(options) = bounds;
  // The agent tells the program's own reads from the browser control's visit.
  // Never from a cache: curl keeps none, and the headers ask proxies and
  // servers in between for a fresh copy too.
  options.headers = Text(std::string("User-Agent: Telvoro/") + config::kVersion + "\r\nCache-Control: no-cache\r\nPragma: no-cache");
  // A cookie string of its own, thrown away: the page read neither sends the
  // process's cookies nor keeps any.
  Text cookies;
  options.cookies = &cookies;
  bool complete = false;
  options.complete = &complete;
  WebRequestOutcome outcome;
  options.outcome = &outcome;

  Bytes body = WebRequest(address, options);
  // Only a whole page of a success counts: an error page or a body cut short is nothing.
  if (!complete || outcome.status < 200 || outcome.status > 299) return {};
  return body;
}

Bytes ConvertEncodingStrict(const Bytes& input, const Text& from, const Text& to) {
  const auto out = ConvertStrict(std::string_view(reinterpret_cast<const char*>(input.data()), input.size()),
                                 from.c_str(), to.c_str());
  if (!out) return {};
  return Bytes(out->begin(), out->end());
}

}  // namespace telvoro::shell
