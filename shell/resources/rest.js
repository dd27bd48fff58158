// Set aside while pages are shown: the movie stops, Ruffle stays ready.
window.telvoroPlayer && window.telvoroPlayer.rest(), true
