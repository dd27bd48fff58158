// Asked by the program of a control showing player.html once a movie has had
// time to start: true when its first frame ran or Ruffle says why it cannot
// play it, false while it is still to come. Any other page has nothing to start.
(function () {
  var player = window.telvoroPlayer;
  return !player || typeof player.started !== "function" || player.started() !== false;
})()
