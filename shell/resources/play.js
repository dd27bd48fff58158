// Called with one movie address by a control showing player.html: true when
// the page took the movie, anything else when it needs a page of its own.
(function (address) {
  return window.telvoroPlayer.play(address) === true;
})
