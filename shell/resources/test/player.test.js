"use strict";
// The player logic of player.js, on the fake page of fake_page.js.

const test = require("node:test");
const assert = require("node:assert/strict");
const vm = require("node:vm");
const {makePage, settle} = require("./fake_page.js");

// Movies that make nothing, or a renderer's canvas, WebGL context and audio.
function still() {}
function renderer(page, player) {
  const canvas = page.document.createElement("canvas");
  player.appendChild(canvas);
  const gl = canvas.getContext("webgl");
  player.made = {canvas, gl, audio: new page.window.AudioContext(), textures: [gl.createTexture(), gl.createTexture()]};
  // A movie's frame that the renderer deletes itself.
  gl.deleteTexture(player.made.textures[0]);
}

test("one page plays 32 movies; the 33rd asks for a fresh page and leaves the address alone", async () => {
  const page = makePage("http://h/0.swf", still);
  for (let i = 1; i < 32; ++i) assert.equal(page.player.play(`http://h/${i}.swf`), true, `movie ${i + 1}`);
  assert.equal(page.player.play("http://h/32.swf"), false);
  await settle();
  assert.equal(page.movies.length, 32);
  assert.equal(page.replaced.at(-1), "http://h/31.swf");
  assert.equal(page.body.children.length, 1, "one player on the page");
});

test("a player's audio context is closed when the player is replaced or set aside, not before", async () => {
  for (const letGo of [(page) => page.player.play("http://h/2.swf"), (page) => page.player.rest()]) {
    const page = makePage("http://h/1.swf", renderer);
    await settle();
    const [first] = page.audio;
    assert.equal(first.closed, false);
    letGo(page);
    await settle();
    assert.equal(first.closed, true, String(letGo));
    for (const later of page.audio.slice(1)) assert.equal(later.closed, false);
  }
});

test("the next renderer is handed the shared canvas once what is left in it is deleted, once each", async () => {
  const cases = [
    {name: "a healthy context is handed on", lose: false},
    {name: "a lost context is not handed on", lose: true},
  ];
  for (const c of cases) {
    const page = makePage("http://h/1.swf", renderer);
    await settle();
    const first = page.body.children[0].made;
    first.gl.lost = c.lose;
    page.player.play("http://h/2.swf");
    await settle();
    const second = page.body.children[0].made;
    if (c.lose) {
      assert.notEqual(second.canvas, first.canvas, c.name);
      assert.deepEqual(first.gl.deleted, [first.textures[0]], c.name);
    } else {
      assert.equal(second.canvas, first.canvas, c.name);
      // The texture the renderer deleted itself is not deleted again; the other one is.
      assert.deepEqual(first.gl.deleted, [...first.textures, second.textures[0]], c.name);
    }
    // After a lost context, the fresh one is shared from then on.
    page.player.play("http://h/3.swf");
    await settle();
    assert.equal(page.body.children[0].made.canvas, second.canvas, c.name);
  }
});

test("a canvas made while no player is starting is the page's own, never the shared one", async () => {
  const page = makePage("http://h/1.swf", renderer);
  await settle();
  page.player.rest();
  const canvas = page.document.createElement("canvas");
  assert.notEqual(canvas, page.canvases[0]);
});

test("a frame that makes the last drawn frame's calls again is not drawn; any other frame is, as it was made", async () => {
  const page = makePage("http://h/1.swf", renderer);
  await settle();
  const {gl, canvas} = page.body.children[0].made;
  // The page's own clock, set here.
  let now = 1000;
  page.window.testNow = () => now;
  vm.runInContext("Date.now = () => testNow();", page.window);
  const matrix = new Float32Array([1, 0, 0, 1]);
  let colour = 1;
  const frame = () => {
    gl.clearColor(colour, 0, 0, 1);
    gl.clear(0x4000);
    gl.uniformMatrix4fv(null, false, matrix);
    gl.drawElements(4, 6, 0x1403, 0);
  };
  const cases = [
    {name: "the first frame", before() {}, drawn: true},
    {name: "the same frame again", before() {}, drawn: false},
    {name: "and again, 0.9 s after the last drawn", before() { now += 900; }, drawn: false},
    {name: "a second after the last drawn", before() { now += 100; }, drawn: true},
    {name: "another colour", before() { colour = 0.5; }, drawn: true},
    {name: "the matrix's values changed in place", before() { matrix[0] = 2; }, drawn: true},
    {name: "the same as that", before() {}, drawn: false},
    {name: "a canvas of another size", before() { canvas.width = 640; }, drawn: true},
    {name: "the page back in sight", before() { page.document.dispatch("visibilitychange"); }, drawn: true},
    {name: "a new movie", async before() { page.player.play("http://h/2.swf"); await settle(); }, drawn: true},
  ];
  for (const c of cases) {
    await c.before();
    gl.done.length = 0;
    frame();
    // The renderer writes the same memory again before its task ends.
    const written = matrix[0];
    matrix[0] = 99;
    await settle();
    matrix[0] = written;
    if (!c.drawn) {
      assert.deepEqual(gl.done, [], c.name);
      continue;
    }
    assert.deepEqual(gl.done, [["clearColor", colour, 0, 0, 1], ["clear", 0x4000],
                               ["uniformMatrix4fv", null, false, [written, 0, 0, 1]], ["drawElements", 4, 6, 0x1403, 0]],
                     c.name);
  }
});

test("a frame with an upload or a call that answers draws what it held and lets the rest through", async () => {
  for (const extra of [(gl) => gl.bufferData(0x8892, new Float32Array(100), 0x88e4), (gl) => gl.getError()]) {
    const page = makePage("http://h/1.swf", renderer);
    await settle();
    const {gl} = page.body.children[0].made;
    const frame = (withExtra) => {
      gl.clear(0x4000);
      if (withExtra) extra(gl);
      gl.drawElements(4, 6, 0x1403, 0);
    };
    const names = async (withExtra) => {
      gl.done.length = 0;
      frame(withExtra);
      await settle();
      return gl.done.map((call) => call[0]);
    };
    assert.deepEqual(await names(false), ["clear", "drawElements"], String(extra));
    assert.deepEqual((await names(true)).filter((name) => name !== "clear" && name !== "drawElements").length, 1);
    assert.deepEqual((await names(true))[0], "clear", "held calls go first, in their order");
    // After a frame let through, the next plain one is drawn, and the one after it is not.
    assert.deepEqual(await names(false), ["clear", "drawElements"], String(extra));
    assert.deepEqual(await names(false), [], String(extra));
  }
});

test("a movie that Ruffle gives up on, or that never starts, spoils only its own page", async () => {
  const cases = [
    {name: "Ruffle's error screen", movie: (page, player) => page.giveUp(player)},
    {name: "a load that fails", movie: () => Promise.reject(new Error("no movie"))},
    {name: "a player that never gets ready", movie: () => new Promise(() => {}), waited: 9000},
  ];
  for (const c of cases) {
    // The page's own clock from here on, going on from where its movie was handed over.
    let now = Date.now();
    const page = makePage("http://h/bad.swf", c.movie);
    page.window.testNow = () => now;
    vm.runInContext("Date.now = () => testNow();", page.window);
    await settle();
    assert.equal(page.player.started(), c.waited === undefined, `${c.name}: started as far as the program cares`);
    if (c.waited !== undefined) {
      // Not spoiled while it may still come.
      now += 1000;
      assert.equal(page.player.started(), false, c.name);
      now += c.waited;
    }
    // The failed movie's screen stays; the next movie asks for a fresh page.
    assert.equal(page.player.play("http://h/good.swf"), false, c.name);
    await settle();
    assert.deepEqual(page.movies, ["http://h/bad.swf"], c.name);
    assert.equal(page.body.children.length, 1, c.name);
  }
});

test("a movie that started, even slowly, leaves the page to the next one", async () => {
  let now = Date.now();
  let starts = [];
  const page = makePage("http://h/1.swf", (page, player) => new Promise((resolve) => starts.push(() => {
    page.start(player);
    resolve();
  })));
  page.window.testNow = () => now;
  vm.runInContext("Date.now = () => testNow();", page.window);
  await settle();
  assert.equal(page.player.started(), false);
  now += 20000;
  starts.shift()();
  await settle();
  assert.equal(page.player.started(), true);
  assert.equal(page.player.play("http://h/2.swf"), true);
  await settle();
  assert.deepEqual(page.movies, ["http://h/1.swf", "http://h/2.swf"]);
  assert.equal(page.player.started(), false, "the new movie is still to start");
  page.player.rest();
  assert.equal(page.player.started(), true, "a page set aside waits for nothing");
});
