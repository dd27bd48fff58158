// The player of player.html: every movie gets a Ruffle player of its own, in
// one page that plays further movies of its origin (window.telvoroPlayer.play)
// until it has made enough players to be worth a fresh start.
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

  // Once Ruffle has given up on a movie (its panic, its error screen), the
  // page's Ruffle may not play another: every later movie showed the same
  // error screen, never even fetched. So may one whose player never got
  // ready. Such a page plays no further movie; the next one gets a fresh page,
  // and the failed movie's own screen stays on show until then.
  var kNeverReady = 8000;  // ms from a movie handed to its player to its first frame
  var started = new WeakSet();  // players whose movie's first frame ran
  var askedAt = new WeakMap();  // when each player was handed its movie
  var failed = false;
  var last = null;  // the player made last, set aside or not
  function gaveUp(player) {
    var shadow = player && player.shadowRoot;
    return !!(shadow && shadow.querySelector && shadow.querySelector("#panic"));
  }
  function spoiled() {
    if (failed || gaveUp(last)) return true;
    if (!last || started.has(last)) return false;
    return Date.now() - askedAt.get(last) > kNeverReady;
  }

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
  // A movie whose picture does not change still has Ruffle draw each of its
  // frames, 24 or more a second, every one the same calls: on software GL
  // that alone takes most of a core. The calls one task (a frame) makes in
  // the shared context are held until the task ends. A frame that made the
  // very calls of the last frame drawn is not drawn again: nothing touches
  // the canvas, which keeps showing that frame. Anything else (a call that
  // answers, an upload, a call not known here) draws what was held and lets
  // the rest of the task through. A frame is drawn all the same once a
  // second, after a new movie starts and when the page comes back into sight,
  // so that nothing can keep a wrong picture for long.
  var kHeldCalls = new Set([
    "activeTexture", "bindBuffer", "bindFramebuffer", "bindRenderbuffer", "bindTexture", "bindVertexArray",
    "blendColor", "blendEquation", "blendEquationSeparate", "blendFunc", "blendFuncSeparate", "blitFramebuffer",
    "clear", "clearColor", "clearDepth", "clearStencil", "colorMask", "cullFace", "depthFunc", "depthMask",
    "depthRange", "disable", "disableVertexAttribArray", "drawArrays", "drawArraysInstanced", "drawBuffers",
    "drawElements", "drawElementsInstanced", "enable", "enableVertexAttribArray", "frontFace", "lineWidth",
    "polygonOffset", "sampleCoverage", "scissor", "stencilFunc", "stencilFuncSeparate", "stencilMask",
    "stencilMaskSeparate", "stencilOp", "stencilOpSeparate", "texParameterf", "texParameteri",
    "uniform1f", "uniform1fv", "uniform1i", "uniform1iv", "uniform2f", "uniform2fv", "uniform2i", "uniform2iv",
    "uniform3f", "uniform3fv", "uniform3i", "uniform3iv", "uniform4f", "uniform4fv", "uniform4i", "uniform4iv",
    "uniformMatrix2fv", "uniformMatrix3fv", "uniformMatrix4fv", "useProgram", "vertexAttribPointer",
    "vertexAttrib1f", "vertexAttrib2f", "vertexAttrib3f", "vertexAttrib4f", "viewport"]);
  var kDrawnAnyway = 1000;  // ms
  var held = null;          // [call, arguments copied] of this task, until it ends
  var through = false;      // this task's calls go straight through
  var lastDrawn = null;     // the calls of the last frame drawn from held calls, and the canvas's size then
  var lastDrawnAt = 0;
  function sameValue(a, b) {
    if (a === b) return true;
    if (!ArrayBuffer.isView(a) || !ArrayBuffer.isView(b) || a.constructor !== b.constructor || a.length !== b.length)
      return false;
    for (var i = 0; i < a.length; ++i) {
      if (a[i] !== b[i] && !(a[i] !== a[i] && b[i] !== b[i])) return false;
    }
    return true;
  }
  function sameCalls(a, b) {
    if (!a || !b || a.size !== b.size || a.calls.length !== b.calls.length) return false;
    for (var i = 0; i < a.calls.length; ++i) {
      var x = a.calls[i], y = b.calls[i];
      if (x[0] !== y[0] || x[1].length !== y[1].length) return false;
      for (var j = 0; j < x[1].length; ++j) {
        if (!sameValue(x[1][j], y[1][j])) return false;
      }
    }
    return true;
  }
  function draw(calls) {
    calls.forEach(function (call) { call[0].apply(sharedGl, call[1]); });
  }
  function endTask() {
    var calls = held;
    held = null;
    if (through) {
      through = false;
      lastDrawn = null;
      return;
    }
    if (!calls || !sharedGl) return;
    var canvas = sharedGl.canvas;
    var frame = {calls: calls, size: canvas ? canvas.width + "x" + canvas.height : ""};
    var now = Date.now();
    if (now - lastDrawnAt < kDrawnAnyway && sameCalls(frame, lastDrawn)) return;
    lastDrawn = frame;
    lastDrawnAt = now;
    draw(calls);
  }
  function letThrough() {
    if (held) {
      var calls = held;
      held = [];
      draw(calls);
    }
    through = true;
  }
  function drawNextFrame() { lastDrawn = null; }
  // Numbers, objects of the context, and arrays copied: the renderer passes
  // views of its own memory, which it writes again before the task ends.
  function heldArguments(args) {
    var copied = [];
    for (var i = 0; i < args.length; ++i) {
      var a = args[i];
      if (ArrayBuffer.isView(a)) {
        if (typeof a.slice !== "function" || a.length > 64) return null;
        a = a.slice();
      } else if (typeof a === "string") {
        return null;
      }
      copied.push(a);
    }
    return copied;
  }
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (type) {
    if (!type) return;
    Object.getOwnPropertyNames(type.prototype).forEach(function (name) {
      var property = Object.getOwnPropertyDescriptor(type.prototype, name);
      if (name === "constructor" || !property || typeof property.value !== "function") return;
      var call = property.value;
      type.prototype[name] = function () {
        if (this !== sharedGl) return call.apply(this, arguments);
        var args = !through && kHeldCalls.has(name) ? heldArguments(arguments) : null;
        if (!held) {
          held = [];
          Promise.resolve().then(endTask);
        }
        if (args) {
          held.push([call, args]);
          return undefined;
        }
        letThrough();
        return call.apply(this, arguments);
      };
    });
  });
  if (document.addEventListener) document.addEventListener("visibilitychange", drawNextFrame);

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
    drawNextFrame();
    var player = ruffle.createPlayer();
    made.set(player, []);
    last = player;
    askedAt.set(player, Date.now());
    if (player.addEventListener) {
      player.addEventListener("loadedmetadata", function () { started.add(player); });
    }
    var before = current;
    current = player;
    if (before) {
      before.remove();  // Ruffle stops a player taken out of the page
      release(before);
    }
    player.id = "player";
    document.body.appendChild(player);
    starting = starting.then(function () {
      making = player;
      return player.ruffle().load({url: address}).catch(function () {
        if (player === current) failed = true;
      });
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
      if (players >= kPlayersPerPage || spoiled()) return false;
      try {
        history.replaceState(null, "", address);
      } catch (e) {
        return false;
      }
      play(address);
      return true;
    },
    // Whether the movie on show has started: its first frame ran, or Ruffle
    // says on screen why it cannot play it. False while it is still to come.
    started: function () {
      return !current || started.has(current) || gaveUp(current) || failed;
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
  // The page's own movie, put in by the program as data.
  play(JSON.parse(document.getElementById("telvoro-movie").textContent));
})();
