#include "shell/gtk/media_report.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace telvoro::shell {

namespace {

// Its own script world: the page's scripts can neither see the watcher nor post
// to its handler; they share only the DOM, whose media events it listens to.
constexpr char kWorld[] = "telvoro-media";
constexpr char kHandler[] = "telvoroMedia";

// A media element that fails to decode (error 3 or 4, or all its <source>s
// failing) is reported once per document with the common web formats that this
// machine cannot decode, as canPlayType tells from GStreamer's decoders. A
// video whose sound cannot be decoded plays on without an audio track and
// without an error; it is reported when it plays so while an audio format is
// missing here (a video that has no sound at all is not told from it then).
constexpr char kScript[] = R"js((function () {
"use strict";
var video = [
  ["H.264", 'video/mp4; codecs="avc1.42E01E"'], ["HEVC", 'video/mp4; codecs="hvc1.1.6.L93.B0"'],
  ["AV1", 'video/mp4; codecs="av01.0.05M.08"'], ["VP8", 'video/webm; codecs="vp8"'], ["VP9", 'video/webm; codecs="vp9"']];
var audio = [
  ["AAC", 'audio/mp4; codecs="mp4a.40.2"'], ["MP3", "audio/mpeg"], ["Vorbis", 'audio/webm; codecs="vorbis"'],
  ["Opus", 'audio/webm; codecs="opus"']];
var told = false;
function missing(media, formats) {
  return formats.filter(function (f) { return media.canPlayType(f[1]) === ""; }).map(function (f) { return f[0]; });
}
function tell(media, what, formats) {
  if (told) return;
  told = true;
  window.webkit.messageHandlers.telvoroMedia.postMessage(
    what + "\n" + String(media.currentSrc || media.src || "") + "\n" + missing(media, formats).join(", "));
}
document.addEventListener("error", function (event) {
  var target = event.target;
  if (target instanceof HTMLSourceElement && target.parentElement instanceof HTMLMediaElement) {
    var media = target.parentElement;
    // Only once the last source has failed too.
    if (media.networkState === HTMLMediaElement.NETWORK_NO_SOURCE) tell(media, "video", video.concat(audio));
  } else if (target instanceof HTMLMediaElement && target.error && target.error.code >= 3) {
    tell(target, "video", video.concat(audio));
  }
}, true);
document.addEventListener("playing", function (event) {
  var media = event.target;
  if (!(media instanceof HTMLVideoElement) || !media.audioTracks || !media.videoTracks) return;
  setTimeout(function () {
    if (media.paused || media.audioTracks.length > 0 || media.videoTracks.length === 0) return;
    if (missing(media, audio).length > 0) tell(media, "sound", audio);
  }, 1500);
}, true);
})();
)js";

std::string Printable(const char* text, std::size_t limit) {
  std::string out;
  for (const char* p = text; *p && out.size() < limit; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (text[out.size()] != '\0') out += "...";
  return out;
}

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
  WebKitUserScript* script = webkit_user_script_new_for_world(kScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace telvoro::shell
