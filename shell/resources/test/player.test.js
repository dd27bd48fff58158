"use strict";
// The player logic of player.js, on the fake page of fake_page.js.

const test = require("node:test");
const assert = require("node:assert/strict");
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
