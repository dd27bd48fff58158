#include "shell/hotkeys/hotkey_source.h"

#include <algorithm>
#include <utility>

namespace telvoro::shell {

namespace {

constexpr int kF10 = 121;
constexpr int kF11 = 122;

// The ids stay as they are once released: a desktop keeps the user's choice of
// keys under them.
const HotkeySource::Shortcut kFrame{"toggle-frame", "隐藏或显示播放器窗口的边框和标题栏", "F10"};
const HotkeySource::Shortcut kAddressBar{"toggle-address-bar", "隐藏或显示播放器的地址栏", "F11"};

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

HotkeySource::HotkeySource(Desktop& desktop, bool waylandSession) : desktop_(desktop), wayland_(waylandSession) {}

const HotkeySource::Shortcut* HotkeySource::ShortcutOf(int virtualKey) {
  if (virtualKey == kF10) return &kFrame;
  if (virtualKey == kF11) return &kAddressBar;
  return nullptr;
}

HotkeySource::Key* HotkeySource::FindKey(int virtualKey) {
  for (Key& key : keys_)
    if (key.virtualKey == virtualKey) return &key;
  return nullptr;
}

int HotkeySource::Register(int virtualKey, Pressed onPress) {
  // One key, one registration.
  if (FindKey(virtualKey)) return 0;
  const bool grabbed = desktop_.Grab(virtualKey);
  // The portal binds once, with the keys known by then; later ones keep their grab.
  const bool portalMayTakeIt = wayland_ && ShortcutOf(virtualKey) &&
                               (stage_ == Stage::GrabsOnly || stage_ == Stage::Opening ||
                                stage_ == Stage::CreatingSession || stage_ == Stage::Listing);
  if (!grabbed && !portalMayTakeIt) return 0;
  keys_.push_back({virtualKey, ++lastId_, std::move(onPress), grabbed});
  if (portalMayTakeIt && stage_ == Stage::GrabsOnly) {
    stage_ = Stage::Opening;
    desktop_.OpenPortal();
  }
  return lastId_;
}

void HotkeySource::GrabPressed(int virtualKey) {
  Key* key = FindKey(virtualKey);
  // A press the grab saw just before it was let go is the portal's to deliver.
  if (key && key->grabbed && !key->throughPortal && key->onPress) key->onPress();
}

void HotkeySource::PortalOpened(std::optional<unsigned> version) {
  if (stage_ != Stage::Opening) return;
  if (!version || *version == 0) return GiveUp();
  version_ = *version;
  stage_ = Stage::CreatingSession;
  desktop_.CreateSession();
}

void HotkeySource::SessionCreated(std::optional<std::string> session) {
  if (stage_ != Stage::CreatingSession) return;
  if (!session || session->empty()) return GiveUp();
  session_ = std::move(*session);
  // A version-1 backend (Plasma 6.0 to 6.3) opens its settings page at every
  // BindShortcuts, even for shortcuts it knows already: ask first.
  if (version_ == 1) {
    stage_ = Stage::Listing;
    desktop_.ListShortcuts(session_);
    return;
  }
  Bind();
}

void HotkeySource::Listed(std::optional<std::vector<std::string>> ids) {
  if (stage_ != Stage::Listing) return;
  bool allKnown = ids.has_value();
  for (const Key& key : keys_)
    if (ShortcutOf(key.virtualKey) && allKnown) allKnown = Contains(*ids, ShortcutOf(key.virtualKey)->id);
  if (!allKnown) return Bind();
  for (Key& key : keys_) key.askedPortal = ShortcutOf(key.virtualKey) != nullptr;
  TakeKeysFromPortal(*ids);
}

void HotkeySource::Bind() {
  std::vector<Shortcut> shortcuts;
  for (Key& key : keys_) {
    if (const Shortcut* shortcut = ShortcutOf(key.virtualKey)) {
      key.askedPortal = true;
      shortcuts.push_back(*shortcut);
    }
  }
  stage_ = Stage::Binding;
  desktop_.BindShortcuts(session_, shortcuts);
}

void HotkeySource::Bound(std::optional<std::vector<std::string>> ids) {
  if (stage_ != Stage::Binding) return;
  if (!ids) return GiveUp();
  TakeKeysFromPortal(*ids);
}

void HotkeySource::MoveToPortal(Key& key) {
  if (key.throughPortal) return;
  key.throughPortal = true;
  // One press must not act twice, once through each.
  if (key.grabbed) desktop_.Release(key.virtualKey);
  key.grabbed = false;
}

void HotkeySource::MoveToGrab(Key& key) {
  key.throughPortal = false;
  if (!key.grabbed) key.grabbed = desktop_.Grab(key.virtualKey);
}

void HotkeySource::TakeKeysFromPortal(const std::vector<std::string>& ids) {
  bool any = false;
  for (Key& key : keys_) {
    if (!key.askedPortal || !Contains(ids, ShortcutOf(key.virtualKey)->id)) continue;
    any = true;
    MoveToPortal(key);
  }
  if (!any) return GiveUp();
  stage_ = Stage::Bound;
}

void HotkeySource::Activated(const std::string& session, const std::string& id) {
  if (stage_ != Stage::Bound || session != session_) return;
  for (Key& key : keys_) {
    if (!key.askedPortal || ShortcutOf(key.virtualKey)->id != id) continue;
    // Left out in the dialog, then given a key in the desktop's settings: the
    // portal serves it from now on.
    MoveToPortal(key);
    if (key.onPress) key.onPress();
    return;
  }
}

void HotkeySource::ShortcutsChanged(const std::string& session, const std::vector<std::string>& ids) {
  // Before the binding is answered, its answer is what counts.
  if (stage_ != Stage::Bound || session != session_) return;
  // A key the user took away in the desktop's settings is ours to serve
  // again; one given back is the portal's. The session stays: the user may
  // give the key back later.
  for (Key& key : keys_) {
    if (!key.askedPortal) continue;
    if (Contains(ids, ShortcutOf(key.virtualKey)->id)) {
      MoveToPortal(key);
    } else if (key.throughPortal) {
      MoveToGrab(key);
    }
  }
}

void HotkeySource::PortalGone() {
  if (stage_ == Stage::GrabsOnly || stage_ == Stage::GaveUp) return;
  GiveUp();
}

void HotkeySource::PortalAppeared() {
  // While a try is under way its own answers decide; on an X11 session, or
  // before any key of the portal's is registered, there is nothing to ask.
  if (stage_ != Stage::GaveUp) return;
  for (Key& key : keys_) key.askedPortal = false;
  session_.clear();
  version_ = 0;
  stage_ = Stage::Opening;
  desktop_.OpenPortal();
}

void HotkeySource::GiveUp() {
  stage_ = Stage::GaveUp;
  for (Key& key : keys_) MoveToGrab(key);
}

}  // namespace telvoro::shell
