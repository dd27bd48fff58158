// Put into every frame at document start, after ruffle_settings.js: a Flash
// plugin for pages that look for one before writing their <embed>, and Ruffle
// itself loaded only into a document that comes to hold an <embed> or
// <object>, where it replaces the Flash content. Plain pages never load it.
(function () {
"use strict";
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
  script.src = "telvoro-ruffle://ruffle/ruffle.js";
  (document.head || document.documentElement).appendChild(script);
  return true;
}
if (!load()) {
  observer = new MutationObserver(load);
  observer.observe(document, {childList: true, subtree: true});
}
})();
