#include "shell/gtk/browser/media_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/browser/log_text.h"
#include "shell/gtk/browser/page_assets.h"

namespace telvoro::shell {

namespace {

// Its own script world: the page's scripts can neither see the watcher nor post
// to its handler; they share only the DOM, whose media events it listens to.
constexpr char kWorld[] = "telvoro-media";
constexpr char kHandler[] = "telvoroMedia";

void OnMediaFailure(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  // A page may fail media in a loop, one document after another; a line now
  // and then is enough to tell the user what is missing.
  static std::int64_t lastLine = 0;
  const std::int64_t now = g_get_monotonic_time();
  if (lastLine && now - lastLine < 10 * G_USEC_PER_SEC) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  gchar** parts = g_strsplit(text, "\n", 3);
  g_free(text);
  if (g_strv_length(parts) == 3) {
    lastLine = now;
    const bool sound = g_str_equal(parts[0], "sound");
    const std::string address = Printable(parts[1], 200);
    const std::string missing = Printable(parts[2], 200);
    if (missing.empty()) {
      std::fprintf(stderr, "telvoro: a page's %s could not be decoded (%s): its format is none that GStreamer here decodes\n",
                   sound ? "sound" : "video", address.c_str());
    } else {
      std::fprintf(stderr,
                   "telvoro: a page's %s could not be decoded (%s): no GStreamer decoder here for %s "
                   "(gstreamer1.0-libav and gstreamer1.0-plugins-bad bring them)\n",
                   sound ? "sound" : "video", address.c_str(), missing.c_str());
    }
  }
  g_strfreev(parts);
}

}  // namespace

void WatchMediaFailures(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-received::telvoroMedia", G_CALLBACK(OnMediaFailure), nullptr);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler, kWorld);
  // media_watch.js: one line per document when its media fail to decode. Made
  // once; it lives as long as the program.
  static WebKitUserScript* const script = [] {
    const std::string source(PageAsset("media_watch.js"));
    return webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  }();
  webkit_user_content_manager_add_script(manager, script);
}

}  // namespace telvoro::shell
