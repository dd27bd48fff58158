/*
 * Builds the main and tutorial windows as plain WindowForm values: window settings plus a list of
 * ControlForm rows, each placed inside another control by naming it as its container. Row fills
 * the fields every control has, and each caller then sets whatever else it needs, such as colours,
 * fonts, edges or pictures. The two addresses are built from configuration constants, and the
 * player's address is also the main window's starting page.
 */
#include "shell/logic/forms.h"
#include "shell/logic/control_names.h"

#include <string>

#include <telvoro/config.h>

namespace telvoro::shell {
namespace {

// text defaults to empty and visible to true; every other field keeps ControlForm's default until
// the caller sets it.
ControlForm Row(std::string name, ControlKind kind, std::string container, int left, int top, int width, int height,
                Text text = {}, bool visible = true) {
  ControlForm c;
  c.name = std::move(name);
  c.kind = kind;
  c.container = std::move(container);
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
  c.text = std::move(text);
  c.visible = visible;
  return c;
}

// Red, green and blue, each from 0 to 255.
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kBlue{0, 0, 255};

}  // namespace

Text TutorialPlayerAddress() {
  // Starting from std::string makes each + a string concatenation, whatever the type of the config
  // values.
  return Text(std::string("http://") + config::kYoukuPlayerHost + "/player.php/sid/" + config::kTutorialVideoId +
              "/v.swf");
}

Text ContactAddress() {
  return Text(std::string("tencent://message/?uin=") + config::kContactNumber + "&Menu=yes");
}

WindowForm MainWindowForm() {
  WindowForm w;
  w.name = kMainWindow;
  w.caption = "Telvoro";
  w.outerWidth = 685;
  w.outerHeight = 485;
  w.centred = true;
  w.border = 1;
  w.minimiseButton = w.maximiseButton = w.closeButton = true;
  w.moveByBackground = true;
  w.showInTaskbar = true;
  w.alwaysOnTop = false;
  w.visible = true;

  using K = ControlKind;
  // Hidden, so its size and place do not matter on screen.
  w.controls.push_back(Row(controls::kNoticeView, K::WebBrowser, "", 16, 64, 100, 100, {}, false));

  ControlForm edit = Row(controls::kAddressBox, K::EditBox, controls::kAddressBar, 70, 15, 520, 25);
  edit.sunkenEdge = true;
  w.controls.push_back(edit);

  ControlForm caption = Row(controls::kAddressCaption, K::Label, controls::kAddressBar, 5, 20, 60, 15, Text::FromUtf8("视频地址："));
  caption.foreground = kBlack;
  caption.background = kWhite;
  caption.alignment = Alignment::Left;
  w.controls.push_back(caption);

  w.controls.push_back(Row(controls::kPlayButton, K::PushButton, controls::kAddressBar, 595, 12, 80, 30, Text::FromUtf8("迷你播放")));

  // The group box named as container by the address box, caption, play button and filler; its top
  // is -5.
  ControlForm bar = Row(controls::kAddressBar, K::GroupBox, "", 0, -5, 680, 50);
  bar.background = kWhite;
  w.controls.push_back(bar);

  // Fills the window under the bar and opens on the tutorial player's address.
  w.controls.push_back(Row(controls::kPlayer, K::WebBrowser, "", 0, 0, 680, 460, TutorialPlayerAddress()));

  ControlForm filler = Row(controls::kBarFiller, K::Label, controls::kAddressBar, 0, 7, 678, 40);
  filler.background = kWhite;
  w.controls.push_back(filler);
  return w;
}

WindowForm TutorialWindowForm() {
  WindowForm w;
  w.name = kTutorialWindow;
  w.caption = Text::FromUtf8("图文教程");
  w.outerWidth = 435;
  w.outerHeight = 360;
  w.centred = true;
  w.border = 2;
  w.minimiseButton = w.maximiseButton = false;
  w.closeButton = true;
  w.moveByBackground = true;
  w.showInTaskbar = true;
  w.alwaysOnTop = false;
  w.visible = true;

  using K = ControlKind;
  const Font hint{"宋体", 12, true};

  // Both hint labels sit inside the step-two picture box.
  ControlForm f10 = Row(controls::kF10Hint, K::TransparentLabel, controls::kStepTwoBox, 260, -5, 160, 30,
                        Text::FromUtf8("按下F10显示、隐藏标题栏。"));
  f10.foreground = kWhite;
  f10.font = hint;
  w.controls.push_back(f10);

  ControlForm f11 = Row(controls::kF11Hint, K::TransparentLabel, controls::kStepTwoBox, 200, 28, 175, 30,
                        Text::FromUtf8("按下F11显示、隐藏视频搜索。"));
  f11.foreground = kBlack;
  f11.font = hint;
  w.controls.push_back(f11);

  // The three buttons share one row at top 300, each 110 wide, at lefts 25, 160 and 300.
  w.controls.push_back(Row(controls::kContactButton, K::PushButton, "", 300, 300, 110, 30, Text::FromUtf8("联 系 作 者")));
  w.controls.push_back(Row(controls::kDismissButton, K::PushButton, "", 25, 300, 110, 30, Text::FromUtf8("我 知 道 了")));
  w.controls.push_back(Row(controls::kWatchTutorialButton, K::PushButton, "", 160, 300, 110, 30, Text::FromUtf8("观看视频教程")));

  ControlForm stepTwo = Row(controls::kStepTwoBox, K::PictureBox, "", 0, 150, 430, 145);
  stepTwo.picturePath = kStepTwoPicture;
  w.controls.push_back(stepTwo);

  ControlForm stepOne = Row(controls::kStepOneBox, K::PictureBox, "", 2, 30, 424, 120);
  stepOne.picturePath = kStepOnePicture;
  w.controls.push_back(stepOne);

  ControlForm ask = Row(controls::kAskLabel, K::Label, "", 4, 5, 420, 20, Text::FromUtf8("请输入正确的优酷、土豆、乐视视频网址！"));
  ask.foreground = kBlue;
  ask.font = Font{"宋体", 19, true};
  ask.alignment = Alignment::Centre;
  w.controls.push_back(ask);
  return w;
}

}  // namespace telvoro::shell
