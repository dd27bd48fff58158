// Ruffle's settings, before Ruffle itself: Flash as the plugin showed it,
// playing at once, sound on, no Ruffle splash. Ruffle's files come from our
// own scheme (shell/browser/ruffle_files.h names it).
window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: "telvoro-ruffle://ruffle/",
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false,
  letterbox: "off",
  warnOnUnsupportedContent: false,
  showSwfDownload: false,
  // Ruffle's own WebGL renderer first: on software GL (Mesa llvmpipe) it shows
  // the first frame about two seconds sooner than the wgpu one Ruffle would
  // pick, in less memory; canvas remains the fallback without WebGL.
  preferredRenderer: "webgl"
};
