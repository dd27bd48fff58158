#include "shell/logic/tutorial_window.h"
#include "shell/logic/control_names.h"

#include "shell/logic/forms.h"

namespace telvoro::shell {

WindowHandlers TutorialWindowHandlers(Toolkit& toolkit) {
  WindowHandlers h;
  h.willBeDestroyed = [&toolkit] { toolkit.WriteInt({kMainWindow, ""}, IntProperty::Visible, 1); };
  // 观看视频教程: the tutorial video in the player, the bare player to watch it.
  h.clicked[controls::kWatchTutorialButton] = [&toolkit] {
    toolkit.WriteText({kMainWindow, controls::kPlayer}, TextProperty::Address, TutorialPlayerAddress());
    toolkit.WriteInt({kMainWindow, controls::kAddressBar}, IntProperty::Visible, 0);
    toolkit.DestroyWindow(kTutorialWindow);
  };
  // 我 知 道 了
  h.clicked[controls::kDismissButton] = [&toolkit] { toolkit.DestroyWindow(kTutorialWindow); };
  // 联 系 作 者: whatever handles the link; the window stays.
  h.clicked[controls::kContactButton] = [&toolkit] { toolkit.OpenAddress(ContactAddress()); };
  return h;
}

void LoadTutorialWindow(Toolkit& toolkit) {
  toolkit.LoadWindow(TutorialWindowForm(), TutorialWindowHandlers(toolkit), true);
}

}  // namespace telvoro::shell
