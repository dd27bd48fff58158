// Resolves to true once the page has drawn what it shows now: the first
// animation frame comes before the next drawing, the second only after it.
(function () {
  return new Promise(function (done) {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { done(true); });
    });
  });
})
