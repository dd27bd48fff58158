/*
 * Locates Ruffle's files, checks addresses of its private scheme, recognises Flash responses and
 * origins, and builds the HTML page and injected scripts that run Ruffle. SearchPath feeds
 * FindDirectory, and RequestedFile and ContentType then serve the chosen directory's files.
 * IsFlashResponse and Origin let a caller decide when to show PlayerPage and when PlayScript can
 * reuse one. PlayerPage and PageScript both begin with the same Settings block, which points
 * Ruffle's publicPath at kBaseAddress so its later fetches come back through the scheme.
 */
#include "shell/gtk/ruffle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <telvoro/config.h>

namespace telvoro::shell::ruffle {

namespace {

namespace fs = std::filesystem;

// Only A to Z change, so the result does not depend on the locale and UTF-8 bytes pass through
// untouched.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return LowerAscii(c); });
  return out;
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Only spaces and tabs are trimmed, as found around a header's media type.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The path of an absolute address: after "scheme://authority", before "?" or "#".
std::string_view AddressPath(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return address;
  const auto path = address.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string_view() : address.substr(path);
}

// Both paths are made canonical, so symlinks and ".." do not decide the answer; any error while
// resolving either one gives false.
bool IsInside(const fs::path& file, const fs::path& directory) {
  std::error_code error;
  const fs::path a = fs::weakly_canonical(file, error);
  if (error) return false;
  const fs::path b = fs::weakly_canonical(directory, error);
  if (error) return false;
  // Compares whole components: the file is inside when the directory's components are all its
  // leading ones, so /a/bc is not inside /a/b.
  return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

// A JavaScript string literal that may stand inside an HTML <script>.
std::string ScriptString(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : s) {
    // Bytes of 0x80 and above compare as unsigned and are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '\'') {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;  // UTF-8 passes through; U+2028/2029 are fine in string literals since ES2019
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> SearchPath() {
  // A non-empty TELVORO_RUFFLE_DIR replaces the whole search; an empty one is ignored.
  if (const char* dir = std::getenv("TELVORO_RUFFLE_DIR"); dir && *dir) return {dir};

  const fs::path sourceTree = fs::path(config::kSourceDir) / "node_modules" / "@ruffle-rs" / "ruffle";
  const fs::path prefix = fs::path(config::kInstallDataDir) / "ruffle";
  std::error_code error;
  // The executable's real path decides the order; when it cannot be read, the configured prefix
  // comes before the source tree.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return {prefix.string(), sourceTree.string()};
  // An executable inside the build directory is a development run, so the source tree's
  // node_modules comes first.
  if (IsInside(exe, config::kBinaryDir)) return {sourceTree.string(), prefix.string()};

  // bin/telvoro next to share/telvoro/ruffle, wherever the tree was installed.
  const fs::path nextToExe = exe.parent_path().parent_path() / "share" / "telvoro" / "ruffle";
  // Two parent steps lead from the executable to its prefix, so /opt/x/bin/telvoro gives
  // /opt/x/share/telvoro/ruffle.
  std::vector<std::string> path{nextToExe.lexically_normal().string()};
  // The configured prefix is added only when it differs, so one directory is not probed twice.
  if (prefix.lexically_normal() != nextToExe.lexically_normal()) path.push_back(prefix.string());
  path.push_back(sourceTree.string());
  return path;
}

std::optional<std::string> FindDirectory(const std::vector<std::string>& searchPath) {
  for (const std::string& dir : searchPath) {
    std::error_code error;
    // An error while probing a directory counts as not found, and the search goes on.
    if (fs::is_regular_file(fs::path(dir) / "ruffle.js", error)) return dir;
  }
  return std::nullopt;
}

std::optional<std::string> RequestedFile(std::string_view address) {
  const std::string_view base = kBaseAddress;
  if (address.substr(0, base.size()) != base) return std::nullopt;
  std::string_view name = address.substr(base.size());
  name = name.substr(0, name.find_first_of("?#"));
  // A leading dot refuses hidden files, "." and ".."; since neither '/' nor '%' is allowed below,
  // sub-directories and percent escapes are refused too.
  if (name.empty() || name.front() == '.') return std::nullopt;
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
  if (!plain) return std::nullopt;
  return std::string(name);
}

std::string_view ContentType(std::string_view fileName) {
  const std::string name = LowerAscii(fileName);
  // Suffixes are matched on the lower-cased name, so "RUFFLE.JS" is served as JavaScript.
  if (EndsWith(name, ".js") || EndsWith(name, ".mjs")) return "text/javascript";
  if (EndsWith(name, ".wasm")) return "application/wasm";
  if (EndsWith(name, ".json") || EndsWith(name, ".map")) return "application/json";
  if (EndsWith(name, ".html")) return "text/html";
  if (EndsWith(name, ".css")) return "text/css";
  // A name starting with "license", in any case, is plain text whatever its suffix.
  if (EndsWith(name, ".md") || name.starts_with("license")) return "text/plain";
  return "application/octet-stream";
}

bool IsFlashResponse(const std::optional<std::string>& contentType, std::string_view address) {
  std::string type;
  if (contentType) {
    std::string_view t = *contentType;
    // Parameters after ';' and surrounding blanks are dropped and case is folded, so
    // "Application/X-Shockwave-Flash; charset=x" counts as Flash.
    t = TrimBlanks(t.substr(0, t.find(';')));
    type = LowerAscii(t);
  }
  if (type == "application/x-shockwave-flash" || type == "application/futuresplash") return true;
  // Any other named type rules the movie out; only no type, an empty one or
  // application/octet-stream falls back to the ".swf" suffix of the path, which ignores the query.
  if (!type.empty() && type != "application/octet-stream") return false;
  return EndsWith(LowerAscii(AddressPath(address)), ".swf");
}

std::optional<std::string> Origin(std::string_view address) {
  const auto schemeEnd = address.find("://");
  // An address without "://", or with an empty scheme, has no origin.
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
  const std::string scheme = LowerAscii(address.substr(0, schemeEnd));
  const bool schemeOk = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
  if (!schemeOk) return std::nullopt;
  std::string_view authority = address.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Userinfo is cut at the last '@', so credentials never reach the origin text.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // The port follows the last colon, unless that colon is inside an IPv6 literal.
  std::string_view host = authority, port;
  if (const auto colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  // A port with anything but digits gives no origin; leading zeros are then dropped down to one
  // digit, so "0080" becomes "80" and "000" becomes "0".
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  std::string origin = scheme + "://" + LowerAscii(host);
  if (port.empty()) {
    if (scheme == "http" || scheme == "ws") port = "80";
    if (scheme == "https" || scheme == "wss") port = "443";
  }
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

namespace {

// Flash as the plugin showed it: playing at once, sound on, no Ruffle splash.
std::string Settings() {
  // Creates window.RufflePlayer when absent and sets its config, with publicPath at kBaseAddress
  // so Ruffle fetches its WebAssembly and other files through the scheme.
  std::string settings = R"js(window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  publicPath: ")js";
  settings += kBaseAddress;
  settings += R"js(",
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
)js";
  return settings;
}

}  // namespace

std::string PlayerPage(std::string_view movieAddress) {
  // The player is made through Ruffle's API rather than from an <embed>: a
  // polyfilled element falls back to itself when the answer is not a movie,
  // where this one shows Ruffle's panel saying so.
  std::string page =
      "<!DOCTYPE html>\n"
      "<html><head><meta charset=\"utf-8\">\n"
      "<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}"
      "#player{display:block;position:fixed;left:0;top:0;width:100%;height:100%}</style>\n"
      "<script>\n";
  // The settings run before ruffle.js is loaded, so Ruffle finds its config when it starts.
  page += Settings();
  page += "</script>\n<script src=\"";
  page += kBaseAddress;
  page += "ruffle.js\"></script>\n";
  // Each AudioContext made while a player starts, or while one is current, is closed when that
  // player is removed. The canvas getContext, createElement and WebGL create and delete methods
  // are wrapped so a new renderer reuses the first WebGL canvas once the objects left in it are
  // deleted. The starting promise runs player loads one after another, and play refuses once
  // kPlayersPerPage players were made or when replaceState throws for another origin's address.
  page += R"js(</head><body><script>
(function () {
  "use strict";
  var ruffle = window.RufflePlayer && window.RufflePlayer.newest && window.RufflePlayer.newest();
  if (!ruffle) return;
  var current = null;
  var starting = Promise.resolve();
  // Ruffle keeps a hold on every player it made, about 1 MiB each: after 32
  // movies (some 30 MiB) a fresh page starts over, so a long evening of movies
  // stays flat. That start costs Ruffle's start again, and the old page's
  // memory for a while, so it does not come often.
  var kPlayersPerPage = 32;
  var players = 0;

  // A player's audio context outlives it until the collector comes; it is
  // closed with the player instead.
  var making = null;  // the player starting now
  var made = new WeakMap();
  function keep(release) {
    var owner = making || current;
    if (owner && made.has(owner)) made.get(owner).push(release);
  }
  function release(player) {
    (made.get(player) || []).splice(0).forEach(function (letGo) {
      try { letGo(); } catch (e) {}
    });
  }
  if (window.AudioContext) {
    window.AudioContext = class extends window.AudioContext {
      constructor(options) {
        super(options);
        var context = this;
        keep(function () { context.close().catch(function () {}); });
      }
    };
  }

  // Each player's renderer would make a WebGL context of its own, and WebKit
  // frees one only when the collector takes its canvas, which may be many
  // movies later: about 12 MiB each on software GL. The players take turns on
  // one canvas instead. The next renderer is handed the canvas the last one
  // has let go of, with its context, once what the last one made in that
  // context is deleted.
  var shared = null;     // the canvas whose WebGL context the players share
  var sharedGl = null;   // that context
  var glObjects = new Map();  // what the renderers made in it and still hold, to its delete method
  var getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind) {
    var context = getContext.apply(this, arguments);
    if (context && !shared && /webgl/i.test(String(kind))) {
      shared = this;
      sharedGl = context;
    }
    return context;
  };
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (type) {
    if (!type) return;
    ["Texture", "Buffer", "Program", "Shader", "Framebuffer", "Renderbuffer", "VertexArray", "Sampler", "Query"]
      .forEach(function (what) {
        var create = type.prototype["create" + what];
        var remove = type.prototype["delete" + what];
        if (!create || !remove) return;
        type.prototype["create" + what] = function () {
          var object = create.apply(this, arguments);
          if (object && this === sharedGl) glObjects.set(object, "delete" + what);
          return object;
        };
        // What a renderer deletes itself (a movie's frames, say) is not held on to.
        type.prototype["delete" + what] = function (object) {
          glObjects.delete(object);
          return remove.apply(this, arguments);
        };
      });
  });
  var createElement = Document.prototype.createElement;
  Document.prototype.createElement = function (name) {
    if (making && shared && !shared.isConnected && String(name).toLowerCase() === "canvas") {
      if (!sharedGl.isContextLost()) {
        var left = Array.from(glObjects);
        glObjects.clear();
        left.forEach(function (made) {
          try { sharedGl[made[1]](made[0]); } catch (e) {}
        });
        return shared;
      }
      shared = sharedGl = null;  // lost with the GPU: the next renderer makes its own
      glObjects.clear();
    }
    return createElement.apply(this, arguments);
  };

  // Every movie gets a player of its own, so nothing of the last one (its
  // state, its error panel) stays; the WebAssembly compiled for the first
  // serves them all. One player starts at a time: Ruffle fails when two start
  // together. A player no longer shown by the time its turn comes does not
  // start; one taken out while it was starting has started all the same, and
  // in and out of the page once more stops it.
  function play(address) {
    ++players;
    var player = ruffle.createPlayer();
    made.set(player, []);
    var last = current;
    current = player;
    if (last) {
      last.remove();  // Ruffle stops a player taken out of the page
      release(last);
    }
    player.id = "player";
    document.body.appendChild(player);
    starting = starting.then(function () {
      making = player;
      return player.ruffle().load({url: address}).catch(function () {});
    }).then(function () {
      making = null;
      if (player !== current && !player.isConnected) {
        player.id = "";
        player.style.display = "none";
        document.body.appendChild(player);
        player.remove();
        release(player);
      }
    });
  }
  Object.defineProperty(window, "telvoroPlayer", {value: Object.freeze({
    play: function (address) {
      // Another origin's movie needs a page of its own (the address cannot
      // change origin), and so does one after many players.
      if (players >= kPlayersPerPage) return false;
      try {
        history.replaceState(null, "", address);
      } catch (e) {
        return false;
      }
      play(address);
      return true;
    },
    // Set aside while pages are shown: the movie stops, Ruffle stays.
    rest: function () {
      var last = current;
      current = null;
      if (!last) return;
      last.remove();
      release(last);
    }
  })});
  play()js";
  // The movie address enters the script as an escaped string literal, completing the play( call
  // opened above.
  page += ScriptString(movieAddress);
  page +=
      ");\n"
      "})();\n"
      "</script></body></html>\n";
  return page;
}

std::string PlayScript(std::string_view movieAddress) {
  // The strict comparison makes the script's value exactly true only when play accepted the movie;
  // a refusal gives false.
  return "window.telvoroPlayer.play(" + ScriptString(movieAddress) + ") === true";
}

// The && skips the call on a page without telvoroPlayer, and the comma makes the script's value
// true either way.
const char* RestScript() { return "window.telvoroPlayer && window.telvoroPlayer.rest(), true"; }

std::string PageScript() {
  // The function wrapper keeps the script's variables out of the page's global scope.
  std::string script = "(function () {\n\"use strict\";\n";
  script += Settings();
  // navigator.plugins and navigator.mimeTypes are redefined as array-like lists holding the page's
  // own entries plus the added plugin, reachable by index and by name or type; a failure to
  // redefine them is ignored.
  script += R"js(
// Pages that look for a Flash plugin before writing their <embed> find one,
// as Ruffle's own would show it; Ruffle sees it there and adds none.
var plugin = {name: "Shockwave Flash", description: "Shockwave Flash 32.0 r0", filename: "ruffle.js"};
var types = [["application/futuresplash", "spl"], ["application/x-shockwave-flash", "swf"],
             ["application/x-shockwave-flash2-preview", "swf"], ["application/vnd.adobe.flash.movie", "swf"]]
  .map(function (t) {
    return {type: t[0], description: "Shockwave Flash", suffixes: t[1], enabledPlugin: plugin};
  });
function list(items, key) {
  var named = {};
  var array = {
    length: items.length,
    item: function (i) { return items[i >>> 0] || null; },
    namedItem: function (name) { return named.hasOwnProperty(name) ? named[name] : null; },
    refresh: function () {}
  };
  array[Symbol.iterator] = function () { return items[Symbol.iterator](); };
  items.forEach(function (item, i) {
    array[i] = item;
    named[item[key]] = item;
    array[item[key]] = item;
  });
  return array;
}
types.forEach(function (t, i) { plugin[i] = t; });
plugin.length = types.length;
plugin.item = function (i) { return types[i >>> 0] || null; };
plugin.namedItem = function (name) { return types.filter(function (t) { return t.type === name; })[0] || null; };
try {
  var plugins = Array.prototype.slice.call(navigator.plugins).concat([plugin]);
  var mimeTypes = Array.prototype.slice.call(navigator.mimeTypes).concat(types);
  Object.defineProperty(navigator, "plugins", {value: list(plugins, "name"), configurable: true});
  Object.defineProperty(navigator, "mimeTypes", {value: list(mimeTypes, "type"), configurable: true});
} catch (e) {}

// Ruffle itself, about 30 MB in each document that runs it, only where there
// may be Flash to replace: once the document holds an <embed> or <object>.
var embeds = document.getElementsByTagName("embed");
var objects = document.getElementsByTagName("object");
var observer = null;
function load() {
  if (!embeds.length && !objects.length) return false;
  if (observer) observer.disconnect();
  var script = document.createElement("script");
  script.src = ")js";
  // load inserts one script element for ruffle.js from kBaseAddress, and the observer is
  // disconnected on its first success, so later mutations add no second copy.
  script += kBaseAddress;
  script += R"js(ruffle.js";
  (document.head || document.documentElement).appendChild(script);
  return true;
}
if (!load()) {
  observer = new MutationObserver(load);
  observer.observe(document, {childList: true, subtree: true});
}
})();
)js";
  return script;
}

}  // namespace telvoro::shell::ruffle
