#pragma once
// Where F10 and F11 come from: X11 grabs on the root window, or on a Wayland
// desktop the GlobalShortcuts portal, whose keys work whatever window has the
// focus (an XWayland grab only sees keys while an X11 window has it). The
// grabs serve until the portal has bound a key and come back whenever the
// portal fails, declines, drops the key or goes away, so that the keys are
// never lost; a portal service that comes (back) on the bus is asked again.
//
// Plain C++ apart from GTK and D-Bus, so that every turn can be tested; the
// grabs and the portal's calls are behind a small interface, and each portal
// call answers later through the matching method here.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace telvoro::shell {

class HotkeySource {
 public:
  // One shortcut as the portal's BindShortcuts takes it.
  struct Shortcut {
    std::string id;           // stable, so the desktop remembers the user's choice
    std::string description;  // what the desktop's dialog shows the user
    std::string trigger;      // preferred_trigger, in the portal's key names
  };

  // What the source asks of the desktop.
  class Desktop {
   public:
    virtual ~Desktop() = default;
    // An X11 grab of a Windows virtual-key code; false when another client has it.
    virtual bool Grab(int virtualKey) = 0;
    virtual void Release(int virtualKey) = 0;
    // Reaches the portal (the application id first) and reads its version:
    // answered by PortalOpened.
    virtual void OpenPortal() = 0;
    // Answered by SessionCreated.
    virtual void CreateSession() = 0;
    // Answered by Listed.
    virtual void ListShortcuts(const std::string& session) = 0;
    // Answered by Bound.
    virtual void BindShortcuts(const std::string& session, const std::vector<Shortcut>& shortcuts) = 0;
  };

  using Pressed = std::function<void()>;

  HotkeySource(Desktop& desktop, bool waylandSession);

  // A key of ours: F10 (121) or F11 (122) can go through the portal, any other
  // key is grabbed only. A non-zero id, or 0 when the key cannot be had (or is
  // registered already). Each press calls onPress.
  int Register(int virtualKey, Pressed onPress);

  // A press seen by an X11 grab.
  void GrabPressed(int virtualKey);

  // The portal's answers. nullopt: no portal, an error, or the user declined.
  void PortalOpened(std::optional<unsigned> version);
  void SessionCreated(std::optional<std::string> session);
  void Listed(std::optional<std::vector<std::string>> ids);
  void Bound(std::optional<std::vector<std::string>> ids);
  // The portal's Activated signal.
  void Activated(const std::string& session, const std::string& id);
  // The portal's ShortcutsChanged signal: the ids the session has now.
  void ShortcutsChanged(const std::string& session, const std::vector<std::string>& ids);
  // The portal's service ended, or it closed our session.
  void PortalGone();
  // A portal service took the portal's name on the bus after it had none
  // (a restarted portal, or one that came late): a new service, a new try.
  void PortalAppeared();

  // The portal's shortcut of a key, nullptr for a key it does not take.
  static const Shortcut* ShortcutOf(int virtualKey);

  enum class Stage { GrabsOnly, Opening, CreatingSession, Listing, Binding, Bound, GaveUp };
  Stage stage() const { return stage_; }

 private:
  struct Key {
    int virtualKey;
    int id;
    Pressed onPress;
    bool grabbed = false;
    bool throughPortal = false;  // the portal delivers it, the grab is let go
    bool askedPortal = false;    // part of the BindShortcuts call
  };

  Key* FindKey(int virtualKey);
  void Bind();
  void TakeKeysFromPortal(const std::vector<std::string>& ids);
  void MoveToPortal(Key& key);
  void MoveToGrab(Key& key);
  void GiveUp();

  Desktop& desktop_;
  const bool wayland_;
  Stage stage_ = Stage::GrabsOnly;
  unsigned version_ = 0;
  std::string session_;
  std::vector<Key> keys_;
  int lastId_ = 0;
};

}  // namespace telvoro::shell
