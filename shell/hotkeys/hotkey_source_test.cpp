/*
 * Drives HotkeySource against FakeHotkeyDesktop, which writes each call into `log` as a string
 * such as "grab 122", "grab 121 refused", "portal open" or "release 121", keeps the keys it holds
 * in `grabbed`, and refuses the grabs listed in `refusedGrabs`. Each test plays the portal's
 * answers and signals in the order a desktop would send them. It then checks what the source asked
 * of the desktop, which keys stay grabbed, and which callbacks ran through a grab press or through
 * Activated. Most tests are tables run under SCOPED_TRACE, with a fresh fixture for every row.
 */
#include "shell/hotkeys/hotkey_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/toolkit/fake/fake_toolkit.h"

namespace telvoro::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Ids = std::vector<std::string>;

// The Windows virtual-key codes of F10 and F11; the fake logs keys by these numbers, hence "grab
// 121" and "grab 122".
constexpr int kF10 = 121, kF11 = 122;
// Activated and ShortcutsChanged act only for this exact string, so kSession + "x" counts as
// another session.
const std::string kSession = "/org/freedesktop/portal/desktop/session/1_7/telvoro1";
// The bind log pairs them as "toggle-address-bar=F11 toggle-frame=F10", so kBar is F11's id and
// kFrame is F10's.
const std::string kFrame = "toggle-frame", kBar = "toggle-address-bar";

// The start-up's registrations (F11, then F10) on a desktop of the given kind,
// each press written into `presses`.
struct Started {
  // desktop is declared before source, so it exists when source takes its reference; the refusals
  // are set before the first Register so that its Grab already sees them.
  explicit Started(bool wayland, std::vector<int> refused = {}) : source(desktop, wayland) {
    desktop.refusedGrabs = std::move(refused);
    // F11 is registered first, so it gets id 1 and F10 gets id 2; on Wayland the first
    // registration also opens the portal, so "portal open" falls between the two grabs.
    barId = source.Register(kF11, [this] { presses.push_back("F11"); });
    frameId = source.Register(kF10, [this] { presses.push_back("F10"); });
  }
  FakeHotkeyDesktop desktop;
  HotkeySource source;
  std::vector<std::string> presses;
  int barId = 0, frameId = 0;
};

TEST(HotkeySource, AnX11SessionGrabsAndNeverAsksThePortal) {
  Started s(false);
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "grab 121"));
  EXPECT_EQ(s.barId, 1);
  EXPECT_EQ(s.frameId, 2);
  // Stray answers change nothing.
  s.source.PortalOpened(2);
  s.source.SessionCreated(kSession);
  s.source.Bound(Ids{kFrame, kBar});
  // On X11 nothing was bound, so even our own session and id press nothing; the two presses below
  // come only from the grabs.
  s.source.Activated(kSession, kFrame);
  s.source.GrabPressed(kF10);
  s.source.GrabPressed(kF11);
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "grab 121"));
  EXPECT_THAT(s.presses, ElementsAre("F10", "F11"));
}

TEST(HotkeySource, AnX11SessionRefusesAHeldKeyAndASecondRegistration) {
  Started s(false, {kF10});
  EXPECT_EQ(s.barId, 1);
  // A refused grab on X11 leaves the key with nothing to deliver it, so Register returns 0 and
  // there is no retry.
  EXPECT_EQ(s.frameId, 0);
  // A second registration of a held key returns 0 and adds no grab to the log.
  EXPECT_EQ(s.source.Register(kF11, [] {}), 0);
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "grab 121 refused"));
}

// A Wayland start-up to its end, answered as one desktop or another would.
TEST(HotkeySource, WaylandRunsBindOrFallBackToTheGrabs) {
  using Answer = std::optional<Ids>;
  // The line the fake writes for BindShortcuts: the session, then each shortcut as id=trigger.
  const std::string bind = "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10";
  const std::string list = "portal list " + kSession;
  // For listed and bound, an outer nullopt means the answer is never delivered, while Answer{}
  // delivers a failure; version 2 binds without listing, version 1 lists first and binds only when
  // an id is missing.
  const struct {
    const char* what;
    std::optional<unsigned> version;
    std::optional<std::string> session;
    std::optional<Answer> listed;  // nullopt: the source must not ask
    std::optional<Answer> bound;
    std::vector<std::string> afterOpen;  // what the source does once the portal is asked
    std::vector<int> grabbedAtEnd;
    std::vector<std::string> pressesThroughPortal;  // of Activated for both ids, after the grabs' presses
  } runs[] = {
      {"version 2 binds both", 2u, kSession, std::nullopt, Ids{kBar, kFrame},
       {"portal create session", bind, "release 122", "release 121"}, {}, {"F10", "F11"}},
      {"version 1 knows both: no second bind", 1u, kSession, Ids{kFrame, "other", kBar}, std::nullopt,
       {"portal create session", list, "release 122", "release 121"}, {}, {"F10", "F11"}},
      {"version 1 knows one: bind", 1u, kSession, Ids{kFrame}, Ids{kFrame, kBar},
       {"portal create session", list, bind, "release 122", "release 121"}, {}, {"F10", "F11"}},
      {"version 1 cannot list: bind", 1u, kSession, Answer{}, Ids{kFrame, kBar},
       {"portal create session", list, bind, "release 122", "release 121"}, {}, {"F10", "F11"}},
      {"binds F11 only: F10 keeps its grab", 2u, kSession, std::nullopt, Ids{kBar},
       {"portal create session", bind, "release 122"}, {kF10}, {"F10", "F11"}},
      {"no portal", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, {kF11, kF10}, {}},
      {"a portal without the interface", 0u, std::nullopt, std::nullopt, std::nullopt, {}, {kF11, kF10}, {}},
      {"no session", 2u, std::optional<std::string>(""), std::nullopt, std::nullopt,
       {"portal create session"}, {kF11, kF10}, {}},
      {"the user declines", 2u, kSession, std::nullopt, Answer{},
       {"portal create session", bind}, {kF11, kF10}, {}},
      {"binds neither", 2u, kSession, std::nullopt, Ids{},
       {"portal create session", bind}, {kF11, kF10}, {}},
      {"binds only ids not ours", 2u, kSession, std::nullopt, Ids{"toggle-frame2"},
       {"portal create session", bind}, {kF11, kF10}, {}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    // Start-up is checked first and the log cleared, so afterOpen holds only what follows
    // PortalOpened.
    Started s(true);
    EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "portal open", "grab 121"));
    s.desktop.log.clear();
    s.source.PortalOpened(run.version);
    // The answers come in the portal's order, each only if the run gives one; a skipped answer
    // models a call the source never made.
    if (run.session) s.source.SessionCreated(*run.session);
    if (run.listed) s.source.Listed(*run.listed);
    if (run.bound) s.source.Bound(*run.bound);
    EXPECT_THAT(s.desktop.log, ElementsAreArray(run.afterOpen));
    // Keys still held stay in registration order, F11 before F10.
    EXPECT_THAT(s.desktop.grabbed, ElementsAreArray(run.grabbedAtEnd));

    // A key still grabbed acts through its grab, a key the portal has does not.
    s.source.GrabPressed(kF10);
    s.source.GrabPressed(kF11);
    // Both sides are sorted because grabbedAtEnd lists F11 first while the presses come F10 first;
    // for "binds F11 only", grabbedAtEnd is {kF10}, so the only expected press is "F10".
    std::vector<std::string> byGrab;
    for (int key : run.grabbedAtEnd) byGrab.push_back(key == kF10 ? "F10" : "F11");
    std::sort(s.presses.begin(), s.presses.end());
    std::sort(byGrab.begin(), byGrab.end());
    EXPECT_EQ(s.presses, byGrab);

    // Only Activated counts from here, so runs that bound nothing must show no presses even for
    // our own session and ids.
    s.presses.clear();
    s.source.Activated(kSession, kFrame);
    s.source.Activated(kSession, kBar);
    EXPECT_THAT(s.presses, ElementsAreArray(run.pressesThroughPortal));
  }
}

// Bound through a version-2 portal, both keys.
struct Bound : Started {
  // Version 2 skips ListShortcuts, so three answers bind both keys; the log is cleared so tests
  // see only what follows.
  Bound() : Started(true) {
    source.PortalOpened(2);
    source.SessionCreated(kSession);
    source.Bound(Ids{kBar, kFrame});
    desktop.log.clear();
  }
};

// Matching is exact on both the session and the id, and an Activated signal never makes a desktop
// call.
TEST(HotkeySource, OnlyActivatedOfOurSessionAndOurIdsActs) {
  const struct {
    const char* what;
    std::string session, id;
    std::vector<std::string> presses;
  } signals[] = {
      {"ours, the frame", kSession, kFrame, {"F10"}},
      {"ours, the bar", kSession, kBar, {"F11"}},
      {"another session", kSession + "x", kFrame, {}},
      {"another program's session", "/org/freedesktop/portal/desktop/session/1_9/t", kBar, {}},
      {"an id not ours", kSession, "toggle-frame-other", {}},
      {"no id", kSession, "", {}},
  };
  for (const auto& signal : signals) {
    SCOPED_TRACE(signal.what);
    Bound s;
    s.source.Activated(signal.session, signal.id);
    EXPECT_THAT(s.presses, ElementsAreArray(signal.presses));
    EXPECT_THAT(s.desktop.log, IsEmpty());
  }
}

TEST(HotkeySource, ActivatedBeforeTheBindingIsAnsweredDoesNothing) {
  Started s(true);
  s.source.PortalOpened(2);
  s.source.SessionCreated(kSession);
  // The bind is asked but not answered, so Activated is ignored until Bound arrives.
  s.source.Activated(kSession, kFrame);
  EXPECT_THAT(s.presses, IsEmpty());
  // The grabs serve meanwhile.
  s.source.GrabPressed(kF10);
  EXPECT_THAT(s.presses, ElementsAre("F10"));
}

TEST(HotkeySource, ThePortalGoneAfterBindingGrabsAgain) {
  Bound s;
  // Losing the portal grabs both keys again, in registration order.
  s.source.PortalGone();
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "grab 121"));
  s.source.Activated(kSession, kFrame);  // a late signal
  s.source.GrabPressed(kF11);
  // The late Activated is ignored, so the only press comes from the F11 grab.
  EXPECT_THAT(s.presses, ElementsAre("F11"));
  // Once given up, only a new service of the portal brings it back.
  s.source.Bound(Ids{kFrame, kBar});
  // A second PortalGone grabs nothing twice, because both keys are already held; the log stays as
  // it was.
  s.source.PortalGone();
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "grab 121"));
}

// What the portal does after the start-up's binding (or its failure), and
// where each key comes from afterwards.
TEST(HotkeySource, FollowsThePortalsChangesAndComesBackWithItsService) {
  // The session a restarted service hands out; bind2 is the same bind line, made for that session.
  const std::string kSession2 = "/org/freedesktop/portal/desktop/session/1_7/telvoro5";
  const std::string bind2 = "portal bind " + kSession2 + " toggle-address-bar=F11 toggle-frame=F10";
  using Step = std::function<void(HotkeySource&)>;
  const Step gone = [](HotkeySource& s) { s.PortalGone(); };
  const Step appeared = [](HotkeySource& s) { s.PortalAppeared(); };
  const Step opened = [](HotkeySource& s) { s.PortalOpened(2); };
  const Step noInterface = [](HotkeySource& s) { s.PortalOpened(std::nullopt); };
  const auto created = [](const std::string& session) {
    return Step([session](HotkeySource& s) { s.SessionCreated(session); });
  };
  const auto bound = [](std::optional<Ids> ids) { return Step([ids](HotkeySource& s) { s.Bound(ids); }); };
  const auto changed = [](const std::string& session, Ids ids) {
    return Step([session, ids](HotkeySource& s) { s.ShortcutsChanged(session, ids); });
  };
  // The same answers as the Bound fixture, replayed for runs that start bound.
  const Step bindBoth[] = {opened, created(kSession), bound(Ids{kBar, kFrame})};
  // A run that does not start bound is still at the portal's opening, with "portal open" already
  // sent and both keys grabbed.
  const struct {
    const char* what;
    bool startBound;  // both keys bound through the portal first, else the portal is still being opened
    std::vector<Step> steps;
    std::vector<std::string> log;      // what the source asked of the desktop meanwhile
    std::vector<int> grabbed;          // at the end
    std::string session;               // whose Activated acts at the end ("": none)
    std::vector<std::string> byPortal;  // Activated for the frame, then the bar, of that session
  } runs[] = {
      {"the user takes F10 away: its grab serves again", true, {changed(kSession, Ids{kBar, "other"})},
       {"grab 121"}, {kF10}, kSession, {"F10", "F11"}},
      {"and gives it back: the grab is let go", true,
       {changed(kSession, Ids{kBar}), changed(kSession, Ids{kFrame, kBar})}, {"grab 121", "release 121"}, {},
       kSession, {"F10", "F11"}},
      {"takes both away: both grabbed, the session kept", true, {changed(kSession, Ids{})},
       {"grab 122", "grab 121"}, {kF11, kF10}, kSession, {"F10", "F11"}},
      {"no change of ours: nothing", true, {changed(kSession, Ids{kFrame, kBar, "other"})}, {}, {}, kSession,
       {"F10", "F11"}},
      {"a change of another session: nothing", true, {changed(kSession + "x", Ids{})}, {}, {}, kSession,
       {"F10", "F11"}},
      {"a change before the binding's answer: the answer counts", false,
       {opened, created(kSession), changed(kSession, Ids{}), bound(Ids{kBar, kFrame})},
       {"portal create session", "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10",
        "release 122", "release 121"},
       {}, kSession, {"F10", "F11"}},
      {"the service ends and comes back: a new session binds both", true,
       {gone, appeared, opened, created(kSession2), bound(Ids{kBar, kFrame})},
       {"grab 122", "grab 121", "portal open", "portal create session", bind2, "release 122", "release 121"}, {},
       kSession2, {"F10", "F11"}},
      {"comes back and the user declines: the grabs serve", true,
       {gone, appeared, opened, created(kSession2), bound(std::nullopt)},
       {"grab 122", "grab 121", "portal open", "portal create session", bind2}, {kF11, kF10}, "", {}},
      {"comes back without the interface: the grabs serve", true, {gone, appeared, noInterface},
       {"grab 122", "grab 121", "portal open"}, {kF11, kF10}, "", {}},
      {"gone while being opened, then back: asked again", false,
       {gone, appeared, opened, created(kSession2), bound(Ids{kBar, kFrame})},
       {"portal open", "portal create session", bind2, "release 122", "release 121"}, {}, kSession2, {"F10", "F11"}},
      {"a name that appears while being asked: one try only", false,
       {opened, appeared, created(kSession), appeared, bound(Ids{kBar, kFrame}), appeared},
       {"portal create session", "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10",
        "release 122", "release 121"},
       {}, kSession, {"F10", "F11"}},
      {"the user declined; a new service asks again", false,
       {opened, created(kSession), bound(std::nullopt), appeared, opened, created(kSession2), bound(Ids{kFrame})},
       {"portal create session", "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10",
        "portal open", "portal create session", bind2, "release 121"},
       {kF11}, kSession2, {"F10", "F11"}},
      {"the old service's late answers after the new one is asked: nothing", true,
       {gone, appeared, bound(Ids{kBar, kFrame}), changed(kSession, Ids{})},
       {"grab 122", "grab 121", "portal open"}, {kF11, kF10}, "", {}},
  };
  // With startBound false, a PortalGone needs no grabs, which is why "gone while being opened"
  // logs only the new "portal open" and what follows it.
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    Started s(true);
    if (run.startBound)
      for (const Step& step : bindBoth) step(s.source);
    s.desktop.log.clear();
    for (const Step& step : run.steps) step(s.source);
    EXPECT_THAT(s.desktop.log, ElementsAreArray(run.log));
    // Compared unordered, so only which keys are held matters, not the order they came back in.
    EXPECT_THAT(s.desktop.grabbed, ::testing::UnorderedElementsAreArray(run.grabbed));

    // A key still grabbed acts through its grab, and only then.
    s.source.GrabPressed(kF10);
    s.source.GrabPressed(kF11);
    std::vector<std::string> byGrab;
    // Built in F10, F11 order, matching the order of the presses below, so no sort is needed here.
    for (int key : {kF10, kF11})
      if (std::count(run.grabbed.begin(), run.grabbed.end(), key)) byGrab.push_back(key == kF10 ? "F10" : "F11");
    EXPECT_EQ(s.presses, byGrab);

    s.presses.clear();
    // Both sessions get both signals; only run.session may press anything, and an empty
    // run.session matches neither, so both sessions must stay silent.
    for (const std::string& session : {kSession, kSession2}) {
      s.source.Activated(session, kFrame);
      s.source.Activated(session, kBar);
      if (session == run.session) {
        EXPECT_THAT(s.presses, ElementsAreArray(run.byPortal)) << session;
      } else {
        EXPECT_THAT(s.presses, IsEmpty()) << session;
      }
      s.presses.clear();
    }
  }
}

TEST(HotkeySource, AnX11SessionNeverAsksThePortalThatAppears) {
  Started s(false);
  s.desktop.log.clear();
  // On X11 neither a new service nor a change of shortcuts makes any call, and both grabs stay.
  s.source.PortalAppeared();
  s.source.ShortcutsChanged(kSession, Ids{});
  EXPECT_THAT(s.desktop.log, IsEmpty());
  EXPECT_THAT(s.desktop.grabbed, ElementsAre(kF11, kF10));
}

TEST(HotkeySource, ThePortalGoneWhileAskingKeepsTheGrabsAndIgnoresALateAnswer) {
  // Step 0 loses the portal while it is being opened, step 1 after a version-1 answer while the
  // session is being created, step 2 after a version-2 session while the bind is pending.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    Started s(true);
    if (step > 0) s.source.PortalOpened(step);
    if (step > 1) s.source.SessionCreated(kSession);
    s.desktop.log.clear();
    s.source.PortalGone();
    s.source.PortalOpened(2);
    s.source.SessionCreated(kSession);
    s.source.Listed(Ids{kFrame, kBar});
    s.source.Bound(Ids{kFrame, kBar});
    // The keys were never let go, so PortalGone grabs nothing; the old service's answers that
    // follow ask for and release nothing.
    EXPECT_THAT(s.desktop.log, IsEmpty());
    EXPECT_THAT(s.desktop.grabbed, ElementsAre(kF11, kF10));
  }
}

TEST(HotkeySource, AKeyHeldByAnotherX11ClientCanStillComeThroughThePortal) {
  Started s(true, {kF10});
  // On Wayland a refused grab still gets an id, because the portal may deliver the key.
  EXPECT_NE(s.frameId, 0);
  EXPECT_NE(s.frameId, s.barId);
  s.source.PortalOpened(2);
  s.source.SessionCreated(kSession);
  s.source.Bound(Ids{kFrame, kBar});
  s.source.Activated(kSession, kFrame);
  EXPECT_THAT(s.presses, ElementsAre("F10"));
  // Only 122 is released after binding, since 121 was never held.
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 122", "portal open", "grab 121 refused", "portal create session",
                                         "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10",
                                         "release 122"));
}

TEST(HotkeySource, AKeyHeldElsewhereIsTriedAgainWhenThePortalDeclines) {
  Started s(true, {kF10});
  s.desktop.log.clear();
  // When the portal answers with no version, the source gives up on it and tries the refused grab
  // again, which is refused once more.
  s.source.PortalOpened(std::nullopt);
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 121 refused"));
}

TEST(HotkeySource, AKeyLeftOutInTheDialogAndBoundLaterMovesToThePortalOnce) {
  Started s(true);
  s.source.PortalOpened(2);
  s.source.SessionCreated(kSession);
  // The user bound only the bar, so F10 keeps its grab.
  s.source.Bound(Ids{kBar});
  s.desktop.log.clear();
  s.source.Activated(kSession, kFrame);
  // The first Activated for F10 moves it to the portal and lets its grab go; the second finds it
  // there already, so the log has one release.
  s.source.Activated(kSession, kFrame);
  // After the move the grab no longer delivers, so the two presses both come from Activated.
  s.source.GrabPressed(kF10);
  EXPECT_THAT(s.presses, ElementsAre("F10", "F10"));
  EXPECT_THAT(s.desktop.log, ElementsAre("release 121"));
}

TEST(HotkeySource, KeysOtherThanF10AndF11AndLateOnesAreOnlyGrabbed) {
  Bound s;
  std::vector<std::string> presses;
  // 0x70 (logged as "grab 112") has no portal shortcut, so it is only grabbed; ids keep counting,
  // so it gets 3.
  EXPECT_EQ(s.source.Register(0x70, [&] { presses.push_back("F1"); }), 3);
  EXPECT_EQ(s.source.Register(kF10, [] {}), 0);
  EXPECT_THAT(s.desktop.log, ElementsAre("grab 112"));
  s.source.GrabPressed(0x70);
  EXPECT_THAT(presses, ElementsAre("F1"));

  // Registered while the portal is being reached: part of the one binding.
  Started early(true);
  early.source.PortalOpened(2);
  // A key registered before the session exists takes no part in the bind, which still names only
  // the two shortcuts.
  early.source.Register(0x70, [] {});
  early.source.SessionCreated(kSession);
  EXPECT_EQ(early.desktop.log.back(), "portal bind " + kSession + " toggle-address-bar=F11 toggle-frame=F10");
}

}  // namespace
}  // namespace telvoro::shell
