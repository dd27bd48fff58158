// Run in its own script world ("telvoro-media"): a media element that fails to
// decode (error 3 or 4, or all its <source>s failing) is reported once per
// document with the common web formats that this machine cannot decode, as
// canPlayType tells from GStreamer's decoders. A video whose sound cannot be
// decoded plays on without an audio track and without an error; it is reported
// when it plays so while an audio format is missing here (a video that has no
// sound at all is not told from it then).
(function () {
"use strict";
var video = [
  ["H.264", 'video/mp4; codecs="avc1.42E01E"'], ["HEVC", 'video/mp4; codecs="hvc1.1.6.L93.B0"'],
  ["AV1", 'video/mp4; codecs="av01.0.05M.08"'], ["VP8", 'video/webm; codecs="vp8"'], ["VP9", 'video/webm; codecs="vp9"']];
var audio = [
  ["AAC", 'audio/mp4; codecs="mp4a.40.2"'], ["MP3", "audio/mpeg"], ["Vorbis", 'audio/webm; codecs="vorbis"'],
  ["Opus", 'audio/webm; codecs="opus"']];
var told = false;
// A source address is the page's to choose, a data: address of megabytes
// included; the log shows its beginning, and no more crosses to the program.
var kSourceShown = 256;
function source(media) {
  var address = String(media.currentSrc || media.src || "");
  return address.length > kSourceShown ? address.slice(0, kSourceShown) + "..." : address;
}
function missing(media, formats) {
  return formats.filter(function (f) { return media.canPlayType(f[1]) === ""; }).map(function (f) { return f[0]; });
}
function tell(media, what, formats) {
  if (told) return;
  told = true;
  window.webkit.messageHandlers.telvoroMedia.postMessage(
    what + "\n" + source(media) + "\n" + missing(media, formats).join(", "));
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
