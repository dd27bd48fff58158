/*
 * Stores the two registered hotkey ids and, on a press, flips the address bar's visibility or the
 * main window's border.
 */
#include "shell/logic/hotkeys.h"
#include "shell/logic/control_names.h"

namespace telvoro::shell {

int addressBarHotkey = 0;
int titleBarHotkey = 0;

void OnHotkey(Toolkit& toolkit, long id, long) {
  // 0 is what a refused key keeps; no press ever carries it.
  if (id == 0) return;
  if (id == addressBarHotkey) {
    const Ref bar{"MainWindow", controls::kAddressBar};
    const bool shown = toolkit.ReadInt(bar, IntProperty::Visible) & 1;
    toolkit.WriteInt(bar, IntProperty::Visible, shown ? 0 : 1);
  }
  if (id == titleBarHotkey) {
    const Ref window{"MainWindow", ""};
    // Only border 0 turns into 1; every other value, 1 included, becomes 0.
    const int border = toolkit.ReadInt(window, IntProperty::Border);
    toolkit.WriteInt(window, IntProperty::Border, border == 0 ? 1 : 0);
  }
}

}  // namespace telvoro::shell
