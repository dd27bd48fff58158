#pragma once
// The names of the windows' controls. The forms keep the names the controls
// were first designed with, since the windows' handlers and every toolkit key
// them by name; the program's logic and its tests call them by their role.

namespace telvoro::shell::controls {

// The main window.
inline constexpr const char* kPlayer = "超文本浏览框1";      // the browser control that plays
inline constexpr const char* kNoticeView = "超文本浏览框2";  // hidden: visits the notice page
inline constexpr const char* kAddressBar = "分组框1";        // the bar F11 hides, holding the next three
inline constexpr const char* kAddressBox = "编辑框1";
inline constexpr const char* kAddressCaption = "标签1";      // also where the hotkeys' presses arrive
inline constexpr const char* kPlayButton = "超级按钮1";
inline constexpr const char* kBarFiller = "标签2";

// The tutorial window.
inline constexpr const char* kAskLabel = "标签1";
inline constexpr const char* kWatchTutorialButton = "按钮1";
inline constexpr const char* kDismissButton = "按钮2";
inline constexpr const char* kContactButton = "按钮3";
inline constexpr const char* kStepOneBox = "图片框1";
inline constexpr const char* kStepTwoBox = "图片框2";
inline constexpr const char* kF11Hint = "透明标签1";
inline constexpr const char* kF10Hint = "透明标签2";

}  // namespace telvoro::shell::controls
