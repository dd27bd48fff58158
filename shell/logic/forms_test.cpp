// The forms of the two windows: their tables hold together, and the controls
// the logic calls by role are the forms' own.

#include "shell/logic/forms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include <telvoro/config.h>

#include "shell/logic/control_names.h"
#include "web/address.h"

namespace telvoro::shell {
namespace {

// For each of the two forms: control names are unique, and every control that names a container
// finds it in the same form as a group box or picture box.
TEST(Forms, EveryContainerIsAGroupOrPictureBoxOfTheSameForm) {
  for (const WindowForm& form : {MainWindowForm(), TutorialWindowForm()}) {
    std::set<std::string> names;
    // insert().second is false for a name already in the set, so a repeated name fails and is
    // printed.
    for (const ControlForm& c : form.controls) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    for (const ControlForm& c : form.controls) {
      if (c.container.empty()) continue;
      const ControlForm* holder = nullptr;
      for (const ControlForm& h : form.controls)
        if (h.name == c.container) holder = &h;
      // ASSERT ends the test here, so the dereference below never sees a null holder.
      ASSERT_NE(holder, nullptr) << form.name << " " << c.name;
      EXPECT_TRUE(holder->kind == ControlKind::GroupBox || holder->kind == ControlKind::PictureBox) << c.name;
    }
  }
}

// Written out for the shipped build and the test builds: an address put
// together here the way forms.cpp does would agree with it whatever it said.
TEST(Forms, TutorialAndContactAddresses) {
  // Each row is one set of fixed config values with the two addresses it must produce. A row is
  // used only when its host and contact match the config and the video id equals the literal id.
  const struct {
    const char* host;
    const char* contact;
    const char* tutorial;
    const char* contactAddress;
  } kBuilds[] = {
      {"player.youku.com", "1009841188", "http://player.youku.com/player.php/sid/XMTI5MzM0NjQ0OA/v.swf",
       "tencent://message/?uin=1009841188&Menu=yes"},
      {"127.0.0.1:47801", "10001", "http://127.0.0.1:47801/player.php/sid/XMTI5MzM0NjQ0OA/v.swf",
       "tencent://message/?uin=10001&Menu=yes"},
  };
  // Set only by a matching row. Without it, a build whose config matched no row would pass with no
  // address checked.
  bool known = false;
  for (const auto& build : kBuilds) {
    if (std::string_view(config::kYoukuPlayerHost) != build.host ||
        std::string_view(config::kContactNumber) != build.contact ||
        std::string_view(config::kTutorialVideoId) != "XMTI5MzM0NjQ0OA")
      continue;
    known = true;
    EXPECT_EQ(TutorialPlayerAddress().bytes(), build.tutorial);
    EXPECT_EQ(ContactAddress().bytes(), build.contactAddress);
  }
  EXPECT_TRUE(known) << "a build with other fixed values needs its own row here";
  // Unlike the row checks above, this one holds whatever the config values are.
  EXPECT_TRUE(IsWebAddress(TutorialPlayerAddress().bytes()));
}

// Every control of both forms has an entry in control_names.h of the right kind, so the logic's
// lookups by role land on real controls.
TEST(Forms, EveryControlNamedByRoleIsOfItsWindowAndKind) {
  using K = ControlKind;
  const struct {
    const char* name;
    K kind;
  } mainControls[] = {
      {controls::kPlayer, K::WebBrowser},       {controls::kNoticeView, K::WebBrowser},
      {controls::kAddressBar, K::GroupBox},     {controls::kAddressBox, K::EditBox},
      {controls::kAddressCaption, K::Label},    {controls::kPlayButton, K::PushButton},
      {controls::kBarFiller, K::Label},
  }, tutorialControls[] = {
      {controls::kAskLabel, K::Label},          {controls::kWatchTutorialButton, K::PushButton},
      {controls::kDismissButton, K::PushButton}, {controls::kContactButton, K::PushButton},
      {controls::kStepOneBox, K::PictureBox},   {controls::kStepTwoBox, K::PictureBox},
      {controls::kF11Hint, K::TransparentLabel}, {controls::kF10Hint, K::TransparentLabel},
  };
  // A generic lambda, so the two arrays, each of its own type and length, share one check.
  const auto check = [](const WindowForm& form, const auto& named) {
    // An extra control in the form that has no role entry changes the count and fails here.
    EXPECT_EQ(std::size(named), form.controls.size()) << form.name << ": every control has a role";
    for (const auto& n : named) {
      const ControlForm* found = nullptr;
      for (const ControlForm& c : form.controls)
        if (c.name == n.name) found = &c;
      // ASSERT inside the lambda only returns from the lambda: the rest of that form's entries go
      // unchecked, but the second form is still checked.
      ASSERT_NE(found, nullptr) << form.name << " " << n.name;
      EXPECT_EQ(found->kind, n.kind) << form.name << " " << n.name;
    }
  };
  check(MainWindowForm(), mainControls);
  check(TutorialWindowForm(), tutorialControls);
}

}  // namespace
}  // namespace telvoro::shell
