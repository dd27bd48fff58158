#include "shell/browser/load_failure.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>

#include "web/address.h"

namespace telvoro::shell::failure {

namespace {

constexpr std::size_t kShownAddress = 300;
constexpr std::size_t kShownDetail = 300;

// UTF-8 passes through, whole characters only; a cut says so.
std::string HtmlText(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  for (; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      out += ' ';
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#39;";
    } else {
      out += static_cast<char>(c);
    }
  }
  if (i < text.size()) {
    // Never half a character: continuation bytes cut off go with their lead.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "\u2026";
  }
  return out;
}

}  // namespace

namespace {

// WebKit's own domains, by name: this library does not link WebKit.
bool InDomain(const GError* error, const char* domain) {
  const char* name = g_quark_to_string(error->domain);
  return name && std::string_view(name) == domain;
}

// The codes of WebKitPolicyError that name a reason of the page's own.
constexpr int kPolicyCannotShowMimeType = 100;
constexpr int kPolicyCannotUseRestrictedPort = 103;

}  // namespace

Kind KindOf(const GError* error) {
  if (InDomain(error, "WebKitPolicyError")) {
    if (error->code == kPolicyCannotUseRestrictedPort) return Kind::kRestrictedPort;
    if (error->code == kPolicyCannotShowMimeType) return Kind::kNotShowable;
    return Kind::kOther;
  }
  if (error->domain == G_RESOLVER_ERROR) return Kind::kNoSuchHost;
  if (error->domain == G_TLS_ERROR) return Kind::kInsecure;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
    return Kind::kRefused;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return Kind::kTimedOut;
  return Kind::kOther;
}

std::string_view Heading(Kind kind, Whose whose) {
  if (whose == Whose::kVideoPage) {
    switch (kind) {
      case Kind::kNoSuchHost: return "找不到视频网页的服务器";
      case Kind::kRefused: return "视频网页的服务器拒绝了连接";
      case Kind::kInsecure: return "无法与视频网页建立安全连接";
      case Kind::kTimedOut: return "视频网页的服务器没有回应";
      case Kind::kHttpStatus: return "视频网页的服务器返回了错误";
      case Kind::kOther: return "视频网页没有打开";
      default: break;  // not of a page that never came: said as of the player
    }
  }
  switch (kind) {
    case Kind::kNoSuchHost: return "找不到播放器的服务器";
    case Kind::kRefused: return "播放器的服务器拒绝了连接";
    case Kind::kRestrictedPort: return "不能连接到这个端口";
    case Kind::kInsecure: return "无法建立安全连接";
    case Kind::kTimedOut: return "播放器的服务器没有回应";
    case Kind::kPlayerGone: return "播放器意外退出了";
    case Kind::kNotShowable: return "播放器地址给的内容无法显示";
    case Kind::kHttpStatus: return "播放器的服务器返回了错误";
    case Kind::kOther: break;
  }
  return "播放器没有打开";
}

std::string StatusDetail(int status, std::string_view words) {
  std::string detail = "HTTP " + std::to_string(status);
  if (!words.empty()) detail += "：" + std::string(words);
  return detail;
}

std::string Page(Kind kind, std::string_view address, std::string_view detail, Whose whose) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      // Nothing of this page loads or runs anything: it only says what happened.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
      "<style>html,body{margin:0;height:100%;background:#2b3138;color:#f2f2f2;"
      "font-family:sans-serif;overflow:hidden}"
      // In the middle of the control: the address bar may lie over its top.
      "body{display:flex;align-items:center;justify-content:center}"
      "div{max-width:90%;text-align:center;word-break:break-all}"
      "h1{font-size:22px;margin:0 0 14px}p{font-size:14px;margin:6px 0;color:#c8ccd0}</style>"
      "</head><body><div><h1>";
  page += Heading(kind, whose);
  page += "</h1><p>地址：";
  page += HtmlText(address, kShownAddress);
  page += "</p>";
  if (!detail.empty()) {
    page += "<p>原因：";
    page += HtmlText(detail, kShownDetail);
    page += "</p>";
  }
  page += "</div></body></html>";
  return page;
}

bool RestrictedPort(std::string_view address) {
  const std::string scheme = AddressScheme(address);
  if (scheme != "http" && scheme != "https") return false;
  AddressError error = AddressError::kNone;
  const std::optional<Address> parsed = ParseAddress(address, &error);
  if (error == AddressError::kBadPort) return true;  // beyond any port, or none at all: nothing can connect
  if (!parsed || parsed->host.empty()) return false;
  return IsRefusedPort(parsed->PortOrDefault().value_or(0));
}

}  // namespace telvoro::shell::failure
