"use strict";
// media_watch.js on a fake document: what it sends the program about a media
// element that fails, whose address the page chose.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const kScript = fs.readFileSync(path.join(__dirname, "..", "media_watch.js"), "utf8");

// Runs the watcher in a document of its own; returns a function that fails a
// media element of that address and gives what was posted.
function watcher() {
  const listeners = {};
  const posted = [];
  class HTMLMediaElement {}
  const context = {
    HTMLMediaElement, HTMLSourceElement: class {}, HTMLVideoElement: class extends HTMLMediaElement {},
    document: {addEventListener: (type, listener) => { listeners[type] = listener; }},
    window: {webkit: {messageHandlers: {telvoroMedia: {postMessage: (message) => posted.push(message)}}}},
    setTimeout,
  };
  vm.runInNewContext(kScript, context);
  return (address) => {
    const media = new HTMLMediaElement();
    media.currentSrc = address;
    media.error = {code: 4};
    media.canPlayType = () => "probably";
    listeners.error({target: media});
    return posted;
  };
}

test("a source address reaches the program whole when short, cut to its beginning when long", () => {
  const short = "http://h/v.mp4?a=1";
  assert.deepEqual(watcher()(short), ["video\n" + short + "\n"]);
  const long = "data:video/mp4;base64," + "A".repeat(4 << 20);
  const [message] = watcher()(long);
  const address = message.split("\n")[1];
  assert.ok(message.length < 300, `${message.length} characters sent`);
  assert.ok(long.startsWith(address.slice(0, -3)) && address.endsWith("..."), address);
});
