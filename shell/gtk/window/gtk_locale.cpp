/*
 * Sets the process locale once from the environment, replaces a C or POSIX character type with
 * C.UTF-8, then stops GTK from setting it again.
 */
#include "shell/gtk/window/gtk_locale.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstring>

namespace telvoro::shell {

void TakeTheLocale() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  setlocale(LC_ALL, "");
  const char* type = setlocale(LC_CTYPE, nullptr);
  if (type != nullptr && (std::strcmp(type, "C") == 0 || std::strcmp(type, "POSIX") == 0))
    setlocale(LC_CTYPE, "C.UTF-8");
  gtk_disable_setlocale();
}

}  // namespace telvoro::shell
