"use strict";
// A page as player.js sees it: Ruffle's API, the document, a WebGL context and
// AudioContext, each only as large as the player's logic needs, recording what
// is done to them. A movie is a function run while its player loads it, given
// the page to make canvases, contexts and audio with, as Ruffle's renderer would.
// What it returns is what the player's load gives: nothing (the load is done
// and the first frame runs), or a promise of its own, which the movie may
// leave pending (a player that never gets ready). A movie makes its player give
// up with page.giveUp(player) (Ruffle's error screen) and start with
// page.start(player) (its first frame).

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const kAssets = path.join(__dirname, "..");

function makePage(firstMovie, movie) {
  const page = {movies: [], audio: [], replaced: [], canvases: []};

  class Element {
    constructor(tag) {
      this.tagName = tag;
      this.id = "";
      this.style = {};
      this.parent = null;
      this.children = [];
    }
    get isConnected() { return this.parent === body || (this.parent !== null && this.parent.isConnected); }
    appendChild(child) {
      if (child.parent) child.remove();
      child.parent = this;
      this.children.push(child);
      return child;
    }
    remove() {
      if (!this.parent) return;
      this.parent.children.splice(this.parent.children.indexOf(this), 1);
      this.parent = null;
    }
  }
  const body = new Element("body");

  class WebGLRenderingContext {
    constructor() {
      this.lost = false;
      this.deleted = [];
      this.made = 0;
      this.done = [];
    }
    isContextLost() { return this.lost; }
    // A frame's calls, written down as they reach the context (arrays as they are then).
    clearColor(...args) { this.done.push(["clearColor", ...args]); }
    clear(...args) { this.done.push(["clear", ...args]); }
    uniformMatrix4fv(location, transpose, data) { this.done.push(["uniformMatrix4fv", location, transpose, Array.from(data)]); }
    drawElements(...args) { this.done.push(["drawElements", ...args]); }
    bufferData(target, data, usage) { this.done.push(["bufferData", target, data.length, usage]); }
    getError() { this.done.push(["getError"]); return 0; }
    createTexture() { return {texture: ++this.made}; }
    deleteTexture(texture) { this.deleted.push(texture); }
    createBuffer() { return {buffer: ++this.made}; }
    deleteBuffer(buffer) { this.deleted.push(buffer); }
  }
  class HTMLCanvasElement extends Element {
    constructor() {
      super("canvas");
      this.gl = null;
    }
    getContext(kind) {
      if (!/webgl/.test(kind)) return null;
      if (!this.gl) {
        this.gl = new WebGLRenderingContext();
        this.gl.canvas = this;
        this.width = 300;
        this.height = 150;
      }
      return this.gl;
    }
  }
  class Document {
    constructor() { this.listeners = {}; }
    addEventListener(type, listener) { (this.listeners[type] = this.listeners[type] || []).push(listener); }
    dispatch(type) { (this.listeners[type] || []).forEach((listener) => listener()); }
    createElement(name) {
      const element = name === "canvas" ? new HTMLCanvasElement() : new Element(name);
      if (name === "canvas") page.canvases.push(element);
      return element;
    }
    getElementById(id) {
      return id === "telvoro-movie" ? {textContent: JSON.stringify(firstMovie)} : null;
    }
  }
  class AudioContext {
    constructor() {
      this.closed = false;
      page.audio.push(this);
    }
    close() {
      this.closed = true;
      return Promise.resolve();
    }
  }
  class Player extends Element {
    constructor() {
      super("ruffle-player");
      this.listeners = {};
      this.shadowRoot = {panic: false, querySelector: (selector) => (selector === "#panic" && this.shadowRoot.panic) || null};
    }
    addEventListener(type, listener) { (this.listeners[type] = this.listeners[type] || []).push(listener); }
    ruffle() {
      const player = this;
      return {
        load(options) {
          page.movies.push(options.url);
          const loading = movie(page, player, options.url);
          if (loading) return loading;
          page.start(player);
          return Promise.resolve();
        }
      };
    }
  }
  page.start = (player) => (player.listeners.loadedmetadata || []).forEach((listener) => listener());
  page.giveUp = (player) => { player.shadowRoot.panic = {id: "panic"}; };

  const document = new Document();
  document.body = body;
  const window = {
    RufflePlayer: {newest: () => ({createPlayer: () => new Player()})},
    document, Document, HTMLCanvasElement, WebGLRenderingContext, AudioContext,
    history: {replaceState(state, title, address) { page.replaced.push(address); }}
  };
  window.window = window;
  vm.createContext(window);
  page.window = window;
  page.document = document;
  page.body = body;
  vm.runInContext(fs.readFileSync(path.join(kAssets, "player.js"), "utf8"), window, {filename: "player.js"});
  page.player = window.telvoroPlayer;
  return page;
}

// Until every promise the player chained has run.
function settle() { return new Promise((resolve) => setImmediate(resolve)); }

module.exports = {kAssets, makePage, settle};
