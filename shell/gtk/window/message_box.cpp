// Message boxes: a GtkMessageDialog run until it gives one of the style's answers.

#include "shell/gtk/window/message_box.h"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "shell/toolkit/toolkit.h"

namespace telvoro::shell {

int RunMessageBox(const Text& text, int style, const Text& title) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  switch (style & 0x70) {
    case 16: type = GTK_MESSAGE_ERROR; break;
    case 32: type = GTK_MESSAGE_QUESTION; break;
    case 48: type = GTK_MESSAGE_WARNING; break;
    case 64: type = GTK_MESSAGE_INFO; break;
    default: break;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             text.ToUtf8().c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.ToUtf8().c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // GTK 3 draws no icon in a message box of its own accord; the stop and the
  // question mark tell the user what kind of box this is before they read it.
  const char* icon = type == GTK_MESSAGE_ERROR      ? "dialog-error"
                     : type == GTK_MESSAGE_QUESTION ? "dialog-question"
                     : type == GTK_MESSAGE_WARNING  ? "dialog-warning"
                     : type == GTK_MESSAGE_INFO     ? "dialog-information"
                                                    : nullptr;
  if (icon) {
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(image);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // Answers are offset so that none of them is one of GTK's own (negative) responses.
  constexpr int kBase = 100;
  const char* ok = "确定";
  const char* cancel = "取消";
  std::vector<std::pair<const char*, int>> buttons;
  int closeAnswer = kAnswerOk;
  switch (style & 0x0f) {
    case 1: buttons = {{ok, kAnswerOk}, {cancel, kAnswerCancel}}; closeAnswer = kAnswerCancel; break;
    case 2: buttons = {{"中止(_A)", 2}, {"重试(_R)", 3}, {"忽略(_I)", 4}}; closeAnswer = -1; break;
    case 3: buttons = {{"是(_Y)", kAnswerYes}, {"否(_N)", kAnswerNo}, {cancel, kAnswerCancel}};
      closeAnswer = kAnswerCancel;
      break;
    case 4: buttons = {{"是(_Y)", kAnswerYes}, {"否(_N)", kAnswerNo}}; closeAnswer = -1; break;
    case 5: buttons = {{"重试(_R)", 3}, {cancel, kAnswerCancel}}; closeAnswer = kAnswerCancel; break;
    default: buttons = {{ok, kAnswerOk}}; break;
  }
  for (const auto& [label, answer] : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), label, kBase + answer);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kBase + buttons.front().second);
  // A box without a way to cancel cannot be closed from its title bar.
  gtk_window_set_deletable(GTK_WINDOW(dialog), closeAnswer >= 0);
  int answer = -1;
  while (answer < 0) {
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response >= kBase) {
      answer = response - kBase;
    } else if (closeAnswer >= 0) {
      answer = closeAnswer;
    }
  }
  gtk_widget_destroy(dialog);
  return answer;
}

}  // namespace telvoro::shell
