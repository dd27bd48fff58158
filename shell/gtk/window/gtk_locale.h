#pragma once
// The process locale GTK starts with.

namespace telvoro::shell {

// Sets the user's locale, but for the character type of the C locale (a bare
// system's, with no LANG), which becomes C.UTF-8, as Python 3 does there. GTK
// writes a window's WM_NAME in the locale's encoding, and the C locale has no
// Chinese: every window of ours would go without one, nameless to window lists
// and to the X tools that find windows by name. Any other locale is kept.
// Before anything of GTK runs, its option parsing too (which would set all of
// it from the environment again); once: later calls do nothing.
void TakeTheLocale();

}  // namespace telvoro::shell
