#include "shell/gtk/browser/page_assets.h"

#include <map>

#include "shell/browser/script_text.h"

extern "C" GResource* telvoro_page_get_resource(void);

namespace telvoro::shell {

namespace {

constexpr std::string_view kPrefix = "/io/github/telvoro/Telvoro/";
constexpr std::string_view kServed = "page/";

std::string PathOf(std::string_view name) { return std::string(kPrefix) + std::string(name); }

}  // namespace

std::string_view PageAsset(std::string_view name) {
  // Looked up once each and kept: the compiled-in data lives as long as the program.
  static std::map<std::string, GBytes*, std::less<>> found;
  auto it = found.find(name);
  if (it == found.end()) {
    GBytes* bytes = g_resource_lookup_data(telvoro_page_get_resource(), PathOf(name).c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    it = found.emplace(std::string(name), bytes).first;
  }
  if (!it->second) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(it->second, &size));
  return {data, size};
}

GInputStream* OpenServedAsset(std::string_view name, gint64* size) {
  const std::string path = PathOf(std::string(kServed) + std::string(name));
  gsize length = 0;
  if (!g_resource_get_info(telvoro_page_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &length, nullptr,
                           nullptr))
    return nullptr;
  *size = static_cast<gint64>(length);
  return g_resource_open_stream(telvoro_page_get_resource(), path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

namespace ruffle {

std::string PlayerPage(std::string_view movieAddress) {
  // The player is made through Ruffle's API rather than from an <embed>: a
  // polyfilled element falls back to itself when the answer is not a movie,
  // where this one shows Ruffle's panel saying so.
  std::string page(PageAsset("player.html"));
  page += "<script type=\"application/json\" id=\"telvoro-movie\">";
  page += ScriptString(movieAddress);
  page += "</script>\n";
  return page;
}

std::string PlayScript(std::string_view movieAddress) {
  return std::string(PageAsset("play.js")) + "(" + ScriptString(movieAddress) + ")";
}

std::string_view RestScript() { return PageAsset("rest.js"); }

std::string_view StartedScript() { return PageAsset("started.js"); }

std::string DrawnFunction() { return "return (" + std::string(PageAsset("drawn.js")) + ")();"; }

std::string PageScript() { return std::string(PageAsset("ruffle_settings.js")) + std::string(PageAsset("page.js")); }

}  // namespace ruffle
}  // namespace telvoro::shell
