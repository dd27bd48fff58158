#include "shell/logic/startup.h"
#include "shell/logic/control_names.h"

#include <atomic>
#include <string_view>

#include <telvoro/config.h>

#include "resolve/regex_object.h"
#include "shell/logic/hotkeys.h"
#include "web/address.h"

namespace telvoro::shell {

namespace {

constexpr int kF10 = 121;
constexpr int kF11 = 122;

const Ref kMainWindow{"MainWindow", ""};

// The notice page's bytes, read while the window stays drawn: a server that
// accepts and never answers holds the start-up for as long as the download's
// bounds allow, but not the window. Esc does not cut the read short (the
// start-up goes on with whatever it gives), and a close waits for its end.
Bytes DownloadNoticePage(Toolkit& toolkit, const Text& address) {
  Bytes bytes;
  toolkit.RunWhileBusy(kMainWindow.window, [&](const std::atomic<bool>&) { bytes = toolkit.DownloadPage(address); });
  return bytes;
}

// The notice page as a Text, read afresh and strictly converted: a page that
// is not wholly UTF-8 with a GBK form gives the empty Text.
Text ReadNoticePage(Toolkit& toolkit, const Text& address) {
  Bytes converted = toolkit.ConvertEncoding(DownloadNoticePage(toolkit, address), "UTF-8", "GBK");
  return ToText(converted);
}

}  // namespace

Text Utf8ToText(const Bytes& bytes) {
  if (bytes.empty()) return {};
  // The whole input is converted; the Text then ends at the first zero byte.
  return Text::FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool RunStartUp(Toolkit& toolkit) {
  RegexObject linkObject;
  RegexObject countObject;

  if (!toolkit.IsOnline()) {
    toolkit.MessageBox(Text::FromUtf8("未检测到网络…"), kMessageBoxStop, Text::FromUtf8("无网络："));
    toolkit.EndProgram(0);
    return false;
  }

  const Text noticePage(config::kNoticePage);
  toolkit.WriteText({"MainWindow", controls::kNoticeView}, TextProperty::Address, noticePage);

  Text title;
  {
    const Text page = Utf8ToText(DownloadNoticePage(toolkit, noticePage));
    title = TextBetween(page, "title content-title\">", "</h2>");
  }

  // A page that could not be read has no title; that is no news of a version.
  Text linkPage;
  bool staying = true;
  if (!title.empty() && title != kNoticeVersion) {
    const int answer = toolkit.MessageBox(Text::FromUtf8("软件已更新，是否更新最新版本？"), kMessageBoxQuestion,
                                          Text::FromUtf8("Kessan提示："));
    if (answer == kAnswerYes) {
      linkPage = ReadNoticePage(toolkit, noticePage);
      linkObject.Search("clearfix\"> <p>(.*?)</p> </div>", linkPage);
      const Text link = linkObject.SubMatchText(1, 1);
      if (IsWebAddress(link.bytes())) toolkit.OpenAddress(link);
      // Carried out once this handler has returned; the rest still runs.
      toolkit.DestroyWindow(kMainWindow.window);
      staying = false;
    }
  }

  toolkit.WriteInt(kMainWindow, IntProperty::AlwaysOnTop, 1);

  const Text countPage = ReadNoticePage(toolkit, noticePage);
  countObject.Search(Text::FromUtf8("浏览(.*?)</span>"), countPage);
  toolkit.WriteText(kMainWindow, TextProperty::Caption,
                    Text::FromUtf8("Telvoro 使用人数") + countObject.SubMatchText(1, 1));

  {
    const NativeHandle owner = toolkit.Handle(kMainWindow);
    const NativeHandle sink = toolkit.Handle({"MainWindow", controls::kAddressCaption});
    addressBarHotkey = toolkit.RegisterHotkey(owner, sink, 0, kF11);
  }
  {
    const NativeHandle owner = toolkit.Handle(kMainWindow);
    const NativeHandle sink = toolkit.Handle({"MainWindow", controls::kAddressCaption});
    titleBarHotkey = toolkit.RegisterHotkey(owner, sink, 0, kF10);
  }
  return staying;
}

}  // namespace telvoro::shell
