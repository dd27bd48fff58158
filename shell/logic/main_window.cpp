#include "shell/logic/main_window.h"
#include "shell/logic/control_names.h"

#include <memory>
#include <optional>
#include <utility>

#include "shell/logic/forms.h"
#include "shell/logic/handed_address.h"
#include "shell/logic/hotkeys.h"
#include "shell/logic/startup.h"
#include "shell/logic/tutorial_window.h"
#include "web/address.h"

namespace telvoro::shell {
namespace {

const Ref kWindow{kMainWindow, ""};
const Ref kPlayer{kMainWindow, controls::kPlayer};
const Ref kAddressBox{kMainWindow, controls::kAddressBox};
const Ref kPlayButton{kMainWindow, controls::kPlayButton};
const Ref kBar{kMainWindow, controls::kAddressBar};

constexpr int kEnter = 13;

// What MainWindow's handlers share about addresses that come from outside it.
struct Arrivals {
  Arrivals(Toolkit& t, Resolver r) : toolkit(t), resolve(std::move(r)) {}

  Toolkit& toolkit;
  Resolver resolve;
  bool startedUp = false;  // the start-up sequence ran to its end
  bool playing = false;    // a play waits for its page or shows the tutorial window
  std::optional<Text> waiting;  // handed over before the start-up's end

  void PlayBox() {
    const bool outer = playing;
    playing = true;
    Play(toolkit, resolve);
    playing = outer;
  }

  void Hand(const Text& address) {
    if (!startedUp) {
      waiting = address;
      return;
    }
    if (playing) return;
    toolkit.WriteText(kAddressBox, TextProperty::Text, address);
    PlayBox();
  }

  void StartedAgain(const std::string& address) {
    // MainWindow is hidden while the tutorial window is up: that one is on show.
    toolkit.BringForward(toolkit.ReadInt(kWindow, IntProperty::Visible) ? kMainWindow : kTutorialWindow);
    // Any program on the session bus can send one: the command line's rules again.
    if (address.empty() || !WhyNotAnAddress(address).empty()) return;
    Hand(Text::FromUtf8(address));
  }

  void Dropped(DropKind kind, const std::string& payload) {
    if (const auto link = LinkFromDrop(kind, payload)) Hand(Text::FromUtf8(*link));
  }

  void FirstActivated() {
    if (!RunStartUp(toolkit)) return;
    startedUp = true;
    if (!waiting) return;
    const Text address = std::move(*waiting);
    waiting.reset();
    Hand(address);
  }
};

}  // namespace

void LayOutMainWindow(Toolkit& toolkit) {
  toolkit.WriteInt(kPlayer, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth));
  toolkit.WriteInt(kPlayer, IntProperty::Height, toolkit.ReadInt(kWindow, IntProperty::ClientHeight));
  toolkit.WriteInt(kPlayButton, IntProperty::Left, toolkit.ReadInt(kWindow, IntProperty::ClientWidth) - 85);
  toolkit.WriteInt(kAddressBox, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth) - 160);
  toolkit.WriteInt(kBar, IntProperty::Width, toolkit.ReadInt(kWindow, IntProperty::ClientWidth));
}

void Play(Toolkit& toolkit, const Resolver& resolve) {
  const Text pageAddress = toolkit.ReadText(kAddressBox, TextProperty::Text);
  Resolution found;
  // A page can take long to come, or never come: the window stays drawn
  // meanwhile, and the user may give up.
  const bool fetched = toolkit.RunWhileBusy(kMainWindow, [&](const std::atomic<bool>& cancelled) {
    found = resolve(pageAddress, cancelled);
  });
  if (!fetched) return;
  if (!found.address.empty() && IsWebAddress(found.address.bytes())) {
    toolkit.WriteText(kPlayer, TextProperty::Address, found.address);
    return;
  }
  // The address was right and the network or the server was not: the tutorial
  // window would blame the user for it.
  if (found.address.empty() && found.failure) {
    toolkit.ShowPageFailure(kPlayer, *found.failure);
    return;
  }
  toolkit.WriteInt(kWindow, IntProperty::Visible, 0);
  LoadTutorialWindow(toolkit);
}

void LoadMainWindow(Toolkit& toolkit, Resolver resolve, std::string firstAddress) {
  auto arrivals = std::make_shared<Arrivals>(toolkit, std::move(resolve));
  if (WhyNotAnAddress(firstAddress).empty()) arrivals->waiting = Text::FromUtf8(firstAddress);
  WindowHandlers h;
  h.sizeChanged = [&toolkit] { LayOutMainWindow(toolkit); };
  h.firstActivated = [arrivals] { arrivals->FirstActivated(); };
  h.clicked[controls::kPlayButton] = [arrivals] { arrivals->PlayBox(); };
  h.keyPressed[controls::kAddressBox] = [arrivals](int keyCode, int /*modifiers*/) {
    if (keyCode == kEnter) arrivals->PlayBox();
  };
  h.startedAgain = [arrivals](const std::string& address) { arrivals->StartedAgain(address); };
  h.dropped = [arrivals](DropKind kind, const std::string& payload) { arrivals->Dropped(kind, payload); };
  h.feedback[controls::kAddressCaption] = [&toolkit](long first, long second) { OnHotkey(toolkit, first, second); };
  toolkit.LoadWindow(MainWindowForm(), std::move(h), false);
}

}  // namespace telvoro::shell
