// The forms of the two windows: their tables hold together, and the controls
// the logic calls by role are the forms' own.

#include "shell/logic/forms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <telvoro/config.h>

#include "shell/logic/control_names.h"
#include "web/address.h"

namespace telvoro::shell {
namespace {

TEST(Forms, EveryContainerIsAGroupOrPictureBoxOfTheSameForm) {
  for (const WindowForm& form : {MainWindowForm(), TutorialWindowForm()}) {
    std::set<std::string> names;
    for (const ControlForm& c : form.controls) EXPECT_TRUE(names.insert(c.name).second) << c.name;
    for (const ControlForm& c : form.controls) {
      if (c.container.empty()) continue;
      const ControlForm* holder = nullptr;
      for (const ControlForm& h : form.controls)
        if (h.name == c.container) holder = &h;
      ASSERT_NE(holder, nullptr) << form.name << " " << c.name;
      EXPECT_TRUE(holder->kind == ControlKind::GroupBox || holder->kind == ControlKind::PictureBox) << c.name;
    }
  }
}

TEST(Forms, TutorialAndContactAddresses) {
  EXPECT_EQ(TutorialPlayerAddress().bytes(), std::string("http://") + config::kYoukuPlayerHost + "/player.php/sid/" +
                                                 config::kTutorialVideoId + "/v.swf");
  EXPECT_EQ(ContactAddress().bytes(), std::string("tencent://message/?uin=") + config::kContactNumber + "&Menu=yes");
  EXPECT_TRUE(IsWebAddress(TutorialPlayerAddress().bytes()));
}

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
  const auto check = [](const WindowForm& form, const auto& named) {
    EXPECT_EQ(std::size(named), form.controls.size()) << form.name << ": every control has a role";
    for (const auto& n : named) {
      const ControlForm* found = nullptr;
      for (const ControlForm& c : form.controls)
        if (c.name == n.name) found = &c;
      ASSERT_NE(found, nullptr) << form.name << " " << n.name;
      EXPECT_EQ(found->kind, n.kind) << form.name << " " << n.name;
    }
  };
  check(MainWindowForm(), mainControls);
  check(TutorialWindowForm(), tutorialControls);
}

}  // namespace
}  // namespace telvoro::shell
