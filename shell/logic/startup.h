#pragma once
// The work MainWindow does once, on its first activation.

#include "shell/toolkit/toolkit.h"
#include "text/text.h"

namespace telvoro::shell {

// The version that the notice page names while no newer one is out: any other
// title there offers an update.
inline constexpr const char* kNoticeVersion = "4118";

// Online check, the browser's visit of the notice page, the version check with
// the update offer, always on top, the visit count in the caption, and at last
// the F11 and F10 hotkeys. False when the program is on its way out: offline,
// or MainWindow goes for the update.
bool RunStartUp(Toolkit& toolkit);

// UTF-8 bytes as a Text. Never fails: malformed UTF-8 and characters that GBK
// lacks get substitutes; the Text ends at the first zero byte.
Text Utf8ToText(const Bytes& bytes);

}  // namespace telvoro::shell
