"use strict";
// media_watch.js on a fake document: what it sends the program about a media
// element that fails, whose address the page chose.

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const kScript = fs.readFileSync(path.join(__dirname, "..", "media_watch.js"), "utf8");

// The types the watcher asks about, by the name it reports.
const kTypes = {
  "H.264": 'video/mp4; codecs="avc1.42E01E"', HEVC: 'video/mp4; codecs="hvc1.1.6.L93.B0"',
  AV1: 'video/mp4; codecs="av01.0.05M.08"', VP8: 'video/webm; codecs="vp8"', VP9: 'video/webm; codecs="vp9"',
  AAC: 'audio/mp4; codecs="mp4a.40.2"', MP3: "audio/mpeg", Vorbis: 'audio/webm; codecs="vorbis"',
  Opus: 'audio/webm; codecs="opus"',
};

// One document with the watcher in it. decodable names the formats whose
// type canPlayType answers (as WebKit does: "probably" or "maybe"); every
// other type, the reported names themselves included, gets "".
function documentWithWatcher(decodable = Object.keys(kTypes)) {
  const listeners = {};
  const posted = [];
  const answers = new Map(decodable.map((name, i) => [kTypes[name], i % 2 ? "maybe" : "probably"]));
  class HTMLMediaElement {
    constructor(address) {
      this.currentSrc = address;
      this.error = null;
      this.networkState = HTMLMediaElement.NETWORK_LOADING;
    }
    canPlayType(type) { return answers.get(type) || ""; }
  }
  HTMLMediaElement.NETWORK_LOADING = 2;
  HTMLMediaElement.NETWORK_NO_SOURCE = 3;
  class HTMLSourceElement {
    constructor(parentElement) { this.parentElement = parentElement; }
  }
  const context = {
    HTMLMediaElement, HTMLSourceElement, HTMLVideoElement: class extends HTMLMediaElement {},
    document: {addEventListener: (type, listener) => { listeners[type] = listener; }},
    window: {webkit: {messageHandlers: {telvoroMedia: {postMessage: (message) => posted.push(message)}}}},
    setTimeout,
  };
  vm.runInNewContext(kScript, context);
  return {
    posted,
    media: (address) => new HTMLMediaElement(address),
    source: (media) => new HTMLSourceElement(media),
    // An error event as the document's capturing listener sees it.
    error: (target) => listeners.error({target}),
    // The media element's own failure, with MediaError's code.
    fail(media, code) {
      media.error = {code};
      this.error(media);
    },
  };
}

test("a source address reaches the program whole when short, cut to its beginning when long", () => {
  const sent = (address) => {
    const page = documentWithWatcher();
    page.fail(page.media(address), 4);
    return page.posted;
  };
  const short = "http://h/v.mp4?a=1";
  assert.deepEqual(sent(short), ["video\n" + short + "\n"]);
  const long = "data:video/mp4;base64," + "A".repeat(4 << 20);
  const [message] = sent(long);
  const address = message.split("\n")[1];
  assert.ok(message.length < 300, `${message.length} characters sent`);
  assert.ok(long.startsWith(address.slice(0, -3)) && address.endsWith("..."), address);
});

test("the formats reported are those whose type canPlayType answers with nothing, in the list's order", () => {
  const all = Object.keys(kTypes);
  for (const [decodable, missing] of [
    [all, ""],
    [[], all.join(", ")],
    [["H.264", "VP8", "VP9", "MP3", "Vorbis"], "HEVC, AV1, AAC, Opus"],
    [all.filter((name) => name !== "AAC"), "AAC"],
    [all.filter((name) => name !== "HEVC"), "HEVC"],
  ]) {
    const page = documentWithWatcher(decodable);
    page.fail(page.media("http://h/v.mp4"), 3);
    assert.deepEqual(page.posted, ["video\nhttp://h/v.mp4\n" + missing], decodable.join(" "));
  }
});

test("only a failure to decode or a refused format is told, not an abort or a network error", () => {
  // MediaError: 1 aborted, 2 network, 3 decode, 4 source not supported.
  for (const [code, told] of [[1, false], [2, false], [3, true], [4, true]]) {
    const page = documentWithWatcher();
    page.fail(page.media("http://h/v.mp4"), code);
    assert.equal(page.posted.length, told ? 1 : 0, `code ${code}`);
  }
  // An error event of the element before it has an error of its own.
  const page = documentWithWatcher();
  page.error(page.media("http://h/v.mp4"));
  assert.deepEqual(page.posted, []);
});

test("failing <source>s are told only once the last of them has failed", () => {
  const page = documentWithWatcher(["H.264"]);
  const media = page.media("");
  const sources = [page.source(media), page.source(media), page.source(media)];
  page.error(sources[0]);
  page.error(sources[1]);
  assert.deepEqual(page.posted, [], "told while sources were left");
  media.currentSrc = "http://h/last.webm";
  media.networkState = 3;  // NETWORK_NO_SOURCE: the element has nothing left to try
  page.error(sources[2]);
  assert.equal(page.posted.length, 1);
  assert.match(page.posted[0], /^video\nhttp:\/\/h\/last\.webm\nHEVC, AV1/);
});

test("one document tells once, however many media fail in it and however", () => {
  const page = documentWithWatcher([]);
  page.fail(page.media("http://h/first.mp4"), 4);
  page.fail(page.media("http://h/second.mp4"), 3);
  const media = page.media("http://h/third.webm");
  media.networkState = 3;
  page.error(page.source(media));
  assert.equal(page.posted.length, 1);
  assert.match(page.posted[0], /^video\nhttp:\/\/h\/first\.mp4\n/);
  // Another document tells its own.
  const next = documentWithWatcher([]);
  next.fail(next.media("http://h/second.mp4"), 3);
  assert.equal(next.posted.length, 1);
});
