/*
 * Wires MainWindow's handlers: relayout on resize, start-up on first activation, hotkey feedback,
 * and Play from the button or Enter. Play runs the resolver given under RunWhileBusy; a web
 * address goes to the player, anything else swaps MainWindow for the modal tutorial.
 */
#include "shell/main_window.h"
#include "shell/control_names.h"

#include <utility>

#include "shell/forms.h"
#include "shell/hotkeys.h"
#include "shell/startup.h"
#include "shell/tutorial_window.h"
#include "shell/web_address.h"

namespace telvoro::shell {
namespace {

const Ref kWindow{kMainWindow, ""};
const Ref kPlayer{kMainWindow, controls::kPlayer};
const Ref kAddressBox{kMainWindow, controls::kAddressBox};
const Ref kPlayButton{kMainWindow, controls::kPlayButton};
const Ref kBar{kMainWindow, controls::kAddressBar};

constexpr int kEnter = 13;

}  // namespace

void LayOutMainWindow(Toolkit& toolkit) {
  toolkit.WriteInt(kPlayer, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth));
  toolkit.WriteInt(kPlayer, IntProperty::Height, toolkit.ReadInt(kWindow, IntProperty::ClientHeight));
  // Keeps the play button 85 pixels from the right edge: a client width of 680 puts its left edge
  // at 595.
  toolkit.WriteInt(kPlayButton, IntProperty::Left, toolkit.ReadInt(kWindow, IntProperty::ClientWidth) - 85);
  // A client width of 680 gives the address box 520.
  toolkit.WriteInt(kAddressBox, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth) - 160);
  toolkit.WriteInt(kBar, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth));
}

void Play(Toolkit& toolkit, const Resolver& resolve) {
  const Text pageAddress = toolkit.ReadText(kAddressBox, TextProperty::Text);
  Text address;
  // A page can take long to come, or never come: the window stays drawn
  // meanwhile, and the user may give up.
  const bool fetched = toolkit.RunWhileBusy(kMainWindow, [&](const std::atomic<bool>& cancelled) {
    address = resolve(pageAddress, cancelled);
  });
  // The user gave up, so nothing changes and no tutorial appears.
  if (!fetched) return;
  // A resolver result such as javascript: or a relative address counts the same as no result.
  if (!IsWebAddress(address)) address = Text();
  if (!address.empty()) {
    toolkit.WriteText(kPlayer, TextProperty::Address, address);
    return;
  }
  // The tutorial's willBeDestroyed handler shows MainWindow again.
  toolkit.WriteInt(kWindow, IntProperty::Visible, 0);
  LoadTutorialWindow(toolkit);
}

void OnAddressBoxKey(Toolkit& toolkit, const Resolver& resolve, int keyCode, int /*modifiers*/) {
  if (keyCode == kEnter) Play(toolkit, resolve);
}

void LoadMainWindow(Toolkit& toolkit, Resolver resolve) {
  WindowHandlers h;
  h.sizeChanged = [&toolkit] { LayOutMainWindow(toolkit); };
  h.firstActivated = [&toolkit] { RunStartUp(toolkit); };
  // resolve is copied into each lambda, so it outlives this call; toolkit is captured by reference
  // and must outlive the window.
  h.clicked[controls::kPlayButton] = [&toolkit, resolve] { Play(toolkit, resolve); };
  h.keyPressed[controls::kAddressBox] = [&toolkit, resolve](int keyCode, int modifiers) {
    OnAddressBoxKey(toolkit, resolve, keyCode, modifiers);
  };
  h.feedback[controls::kAddressCaption] = [&toolkit](long first, long second) { OnHotkey(toolkit, first, second); };
  toolkit.LoadWindow(MainWindowForm(), std::move(h), false);
}

}  // namespace telvoro::shell
