/*
 * Records what the logic asks of a toolkit, for tests: writes and actions append readable lines to
 * log, and properties live in maps per window and control that are seeded from the form at load.
 * Answers to downloads, message boxes and hotkey ids come from queues the test fills beforehand.
 * DestroyWindow only queues a name; FlushDestruction, run by a modal load and by Run, calls
 * willBeDestroyed and unloads. A modal LoadWindow lets the test's whileModal callback act as the
 * user, then closes the window itself if it is still loaded. RunWhileBusy gives its work a cancel
 * flag that CancelBusy and CloseWhileBusy set from the test's whileBusy callback.
 */
#include "shell/toolkit/fake/fake_toolkit.h"

#include <algorithm>

#include "text/encoding.h"

namespace telvoro::shell {

// A window alone reads as its name; a control c of window W reads as W.c.
std::string Describe(const Ref& ref) { return ref.control.empty() ? ref.window : ref.window + "." + ref.control; }

const char* Describe(IntProperty property) {
  switch (property) {
    case IntProperty::Left: return "left";
    case IntProperty::Top: return "top";
    case IntProperty::Width: return "width";
    case IntProperty::Height: return "height";
    case IntProperty::ClientWidth: return "clientWidth";
    case IntProperty::ClientHeight: return "clientHeight";
    case IntProperty::Visible: return "visible";
    case IntProperty::Border: return "border";
    case IntProperty::AlwaysOnTop: return "alwaysOnTop";
  }
  // A value not named in the switch describes as ?, here and in the overloads below.
  return "?";
}

const char* Describe(TextProperty property) {
  switch (property) {
    case TextProperty::Text: return "text";
    case TextProperty::Caption: return "caption";
    case TextProperty::Address: return "address";
  }
  return "?";
}

const char* Describe(PageFailureKind kind) {
  switch (kind) {
    case PageFailureKind::NoSuchHost: return "no-such-host";
    case PageFailureKind::Refused: return "refused";
    case PageFailureKind::TimedOut: return "timed-out";
    case PageFailureKind::Insecure: return "insecure";
    case PageFailureKind::HttpStatus: return "http-status";
    case PageFailureKind::Other: return "other";
  }
  return "?";
}

void FakeToolkit::LoadWindow(const WindowForm& form, WindowHandlers h, bool modal) {
  log.push_back("load " + form.name + (modal ? " modal" : ""));
  // Loading a name again replaces its form and handlers.
  forms[form.name] = form;
  handlers[form.name] = std::move(h);
  loaded.push_back(form.name);
  auto& w = ints_[{form.name, ""}];
  w[IntProperty::Width] = form.outerWidth;
  w[IntProperty::Height] = form.outerHeight;
  // A frame of 5 by 25 pixels: the main window's 685 by 485 give the form's 680 by 460.
  const bool framed = form.border != 0;
  w[IntProperty::ClientWidth] = form.outerWidth - (framed ? 5 : 0);
  w[IntProperty::ClientHeight] = form.outerHeight - (framed ? 25 : 0);
  w[IntProperty::Visible] = form.visible ? 1 : 0;
  w[IntProperty::Border] = form.border;
  w[IntProperty::AlwaysOnTop] = form.alwaysOnTop ? 1 : 0;
  texts_[{form.name, ""}][TextProperty::Caption] = form.caption;
  for (const ControlForm& c : form.controls) {
    auto& p = ints_[{form.name, c.name}];
    p[IntProperty::Left] = c.left;
    p[IntProperty::Top] = c.top;
    p[IntProperty::Width] = c.width;
    p[IntProperty::Height] = c.height;
    p[IntProperty::Visible] = c.visible ? 1 : 0;
    // A browser control's form text is its start address; every other kind keeps it as Text.
    texts_[{form.name, c.name}][c.kind == ControlKind::WebBrowser ? TextProperty::Address : TextProperty::Text] = c.text;
  }
  // Layout handlers run once here, so they see the form's client size before the test acts.
  if (const auto& sized = handlers[form.name].sizeChanged) sized();
  if (!modal) return;

  // Whatever the test does here happens while the modal load is still under way.
  if (auto user = whileModal.find(form.name); user != whileModal.end() && user->second) user->second();
  // Destructions the callback asked for take effect before the load returns.
  FlushDestruction();
  if (IsLoaded(form.name)) {  // the user closes it with the close button
    log.push_back("close button " + form.name);
    DestroyWindow(form.name);
    FlushDestruction();
  }
  log.push_back("modal load returned " + form.name);
}

// Because this only queues, a handler may destroy its own window and go on running.
void FakeToolkit::DestroyWindow(const std::string& window) {
  log.push_back("destroy " + window + " requested");
  pendingDestruction.push_back(window);
}

void FakeToolkit::FlushDestruction() {
  while (!pendingDestruction.empty()) {
    const std::string window = pendingDestruction.front();
    // The name is removed before its handler runs, so a willBeDestroyed that destroys another
    // window appends to the queue and is handled in this same loop.
    pendingDestruction.erase(pendingDestruction.begin());
    // A name queued twice, or one never loaded, is skipped.
    if (!IsLoaded(window)) continue;
    if (const auto& dying = handlers[window].willBeDestroyed) dying();
    loaded.erase(std::find(loaded.begin(), loaded.end(), window));
    log.push_back("destroyed " + window);
  }
}

// Sets the client size directly and reruns the layout; the outer Width and Height keep their
// values.
void FakeToolkit::Resize(const std::string& window, int clientWidth, int clientHeight) {
  auto& w = ints_[{window, ""}];
  w[IntProperty::ClientWidth] = clientWidth;
  w[IntProperty::ClientHeight] = clientHeight;
  if (const auto& sized = handlers[window].sizeChanged) sized();
}

bool FakeToolkit::IsLoaded(const std::string& window) const {
  return std::find(loaded.begin(), loaded.end(), window) != loaded.end();
}

// Null for an unknown window or a name no control of it has.
const ControlForm* FakeToolkit::FindControl(const Ref& ref) const {
  auto f = forms.find(ref.window);
  if (f == forms.end()) return nullptr;
  for (const ControlForm& c : f->second.controls)
    if (c.name == ref.control) return &c;
  return nullptr;
}

// An unset property reads 0, so an unknown reference reads as hidden and zero-sized.
int FakeToolkit::Int(const Ref& ref, IntProperty property) const {
  auto p = ints_.find({ref.window, ref.control});
  if (p == ints_.end()) return 0;
  auto v = p->second.find(property);
  return v == p->second.end() ? 0 : v->second;
}

Text FakeToolkit::Str(const Ref& ref, TextProperty property) const {
  auto p = texts_.find({ref.window, ref.control});
  if (p == texts_.end()) return {};
  auto v = p->second.find(property);
  return v == p->second.end() ? Text() : v->second;
}

int FakeToolkit::ReadInt(const Ref& ref, IntProperty property) {
  if (property != IntProperty::Visible) return Int(ref, property);
  // Visible only while the control and every container up to the window are shown.
  Ref at = ref;
  while (true) {
    if (!Int(at, IntProperty::Visible)) return 0;
    if (at.control.empty()) return 1;
    const ControlForm* c = FindControl(at);
    // An unknown control climbs straight to the window. Example: a button inside a hidden
    // container reads 0 even when its own Visible is 1.
    at.control = c ? c->container : "";
  }
}

void FakeToolkit::WriteInt(const Ref& ref, IntProperty property, int value) {
  // Sizes are clamped before logging: a client width of 100 makes the address box 100 - 160 = -60,
  // written and logged as width=0.
  if (property == IntProperty::Width || property == IntProperty::Height) value = std::max(value, 0);
  log.push_back("write " + Describe(ref) + " " + Describe(property) + "=" + std::to_string(value));
  ints_[{ref.window, ref.control}][property] = value;
}

Text FakeToolkit::ReadText(const Ref& ref, TextProperty property) { return Str(ref, property); }

void FakeToolkit::WriteText(const Ref& ref, TextProperty property, const Text& value) {
  log.push_back("write " + Describe(ref) + " " + Describe(property) + "=" + value.ToUtf8());
  texts_[{ref.window, ref.control}][property] = value;
}

void FakeToolkit::ShowPageFailure(const Ref& ref, const PageFailure& failure) {
  log.push_back("failure " + Describe(ref) + " " + Describe(failure.kind) + " " + std::to_string(failure.httpStatus) +
                " " + failure.address + " (" + failure.detail + ")");
  // The failure's address becomes the control's Address, so a later read sees the failed address.
  texts_[{ref.window, ref.control}][TextProperty::Address] = Text::FromUtf8(failure.address);
}

// Each distinct reference keeps one handle: the first asked gets 0x1000, the next 0x1001, and a
// repeat gets its earlier value.
NativeHandle FakeToolkit::Handle(const Ref& ref) {
  auto it = std::find(handles_.begin(), handles_.end(), ref);
  if (it == handles_.end()) it = handles_.insert(handles_.end(), ref);
  return static_cast<NativeHandle>(it - handles_.begin()) + 0x1000;
}

// Answers come from messageBoxAnswers in order; once it is empty every box answers kAnswerOk.
int FakeToolkit::MessageBox(const Text& text, int style, const Text& title) {
  int answer = kAnswerOk;
  if (!messageBoxAnswers.empty()) {
    answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
  }
  log.push_back("messagebox " + std::to_string(style) + " " + title.ToUtf8() + " " + text.ToUtf8() + " -> " +
                std::to_string(answer));
  return answer;
}

void FakeToolkit::OpenAddress(const Text& address) { log.push_back("open " + address.ToUtf8()); }

void FakeToolkit::BringForward(const std::string& window) { log.push_back("bring forward " + window); }

int FakeToolkit::RegisterHotkey(NativeHandle, NativeHandle, int modifiers, int virtualKey) {
  // nextHotkey_ advances on every call, even when a queued id wins, so later unqueued ids skip the
  // numbers passed over.
  int id = nextHotkey_++;
  if (!hotkeyIds.empty()) {
    id = hotkeyIds.front();
    hotkeyIds.pop_front();
  }
  log.push_back("hotkey " + std::to_string(virtualKey) + (modifiers ? "+" + std::to_string(modifiers) : "") +
                " -> " + std::to_string(id));
  return id;
}

bool FakeToolkit::IsOnline() {
  log.push_back(std::string("online? ") + (online ? "yes" : "no"));
  return online;
}

Bytes FakeToolkit::DownloadPage(const Text& address) {
  log.push_back("download " + address.ToUtf8());
  // Keyed on the address bytes; an unknown address or an empty queue downloads nothing.
  auto it = pages.find(address.bytes());
  if (it == pages.end() || it->second.empty()) return {};
  Bytes answer = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();  // the last answer repeats
  return answer;
}

Bytes FakeToolkit::ConvertEncoding(const Bytes& input, const Text& from, const Text& to) {
  log.push_back("convert " + from.ToUtf8() + "->" + to.ToUtf8());
  // The real conversion, so that the logic sees real GBK.
  std::string in(input.begin(), input.end());
  auto out = ConvertStrict(in, from.c_str(), to.c_str());
  // An unknown encoding or input that does not convert as a whole gives empty.
  if (!out) return {};
  return Bytes(out->begin(), out->end());
}

void FakeToolkit::EndProgram(int exitCode) {
  log.push_back("end " + std::to_string(exitCode));
  // Nothing stops here; the calling code goes on, and Run later returns this code.
  endedWith = exitCode;
}

bool FakeToolkit::RunWhileBusy(const std::string& window, std::function<void(const std::atomic<bool>&)> work) {
  log.push_back("busy " + window);
  std::atomic<bool> cancelled{false};
  // The flag lives in this frame; clearing the pointer before return makes CancelBusy and
  // CloseWhileBusy do nothing outside a busy spell.
  busyCancelled_ = &cancelled;
  busyWindow_ = window;
  // whileBusy runs first, so a cancel it makes is already set when the work starts; the work still
  // runs to its end.
  if (whileBusy) whileBusy();
  work(cancelled);
  busyCancelled_ = nullptr;
  busyWindow_.clear();
  // A cancel counts even when the work finished, and Play then drops the result.
  const bool done = !cancelled;
  log.push_back((done ? "busy done " : "busy cancelled ") + window);
  return done;
}

void FakeToolkit::CancelBusy() {
  if (!busyCancelled_) return;
  log.push_back("escape " + busyWindow_);
  *busyCancelled_ = true;
}

void FakeToolkit::CloseWhileBusy() {
  if (!busyCancelled_) return;
  log.push_back("close button " + busyWindow_);
  *busyCancelled_ = true;
  // Only queued: the window goes at the next flush, after the work and RunWhileBusy have returned.
  DestroyWindow(busyWindow_);
}

int FakeToolkit::Run() {
  // Flushes destructions still queued, such as one from CloseWhileBusy, then returns the
  // EndProgram code, or 0 if there was none.
  FlushDestruction();
  return endedWith.value_or(0);
}


bool FakeHotkeyDesktop::Grab(int virtualKey) {
  // A key listed in refusedGrabs fails and is not added to grabbed; any other key succeeds and is
  // added.
  const bool refused = std::find(refusedGrabs.begin(), refusedGrabs.end(), virtualKey) != refusedGrabs.end();
  log.push_back("grab " + std::to_string(virtualKey) + (refused ? " refused" : ""));
  if (!refused) grabbed.push_back(virtualKey);
  return !refused;
}

void FakeHotkeyDesktop::Release(int virtualKey) {
  log.push_back("release " + std::to_string(virtualKey));
  // Every copy of the key is removed; releasing a key that was never grabbed only logs.
  grabbed.erase(std::remove(grabbed.begin(), grabbed.end(), virtualKey), grabbed.end());
}

void FakeHotkeyDesktop::OpenPortal() { log.push_back("portal open"); }

void FakeHotkeyDesktop::CreateSession() { log.push_back("portal create session"); }

void FakeHotkeyDesktop::ListShortcuts(const std::string& session) { log.push_back("portal list " + session); }

void FakeHotkeyDesktop::BindShortcuts(const std::string& session,
                                      const std::vector<HotkeySource::Shortcut>& shortcuts) {
  std::string line = "portal bind " + session;
  // Example: shortcuts a=x and b=y in session S log as "portal bind S a=x b=y".
  for (const auto& shortcut : shortcuts) line += " " + shortcut.id + "=" + shortcut.trigger;
  log.push_back(line);
}

}  // namespace telvoro::shell
