// A window holding one browser control, as the player makes them, loading the
// address given on the command line as the program gives it one (watched until
// it comes on screen). The Flash tests and benchmarks drive it.
//
//   ruffle_view [--console] [--width N --height N] address
//   ruffle_view --player-page address    (prints the page that plays the movie there)
//
// Reports on stdout, one line each: "finished <address>" when a load finishes,
// "failed <address> <message>", "web-process-terminated <reason>". --console
// makes the web process write the page's console messages to its stdout.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/gtk/browser/browser_control.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/browser/web_view.h"

namespace {

void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  std::printf("finished %s\n", uri ? uri : "");
  std::fflush(stdout);
}

gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  std::printf("failed %s %s\n", uri ? uri : "", error ? error->message : "");
  std::fflush(stdout);
  return FALSE;
}

void WebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::printf("web-process-terminated %d\n", static_cast<int>(reason));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--player-page") == 0) {
    std::fputs(telvoro::shell::ruffle::PlayerPage(argv[2]).c_str(), stdout);
    return 0;
  }
  gtk_init(&argc, &argv);
  bool console = false;
  int width = 680, height = 460;
  const char* address = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--console") == 0) {
      console = true;
    } else if (std::strcmp(argv[i], "--width") == 0 && i + 1 < argc) {
      width = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--height") == 0 && i + 1 < argc) {
      height = std::atoi(argv[++i]);
    } else {
      address = argv[i];
    }
  }
  if (!address) {
    std::fprintf(stderr, "usage: ruffle_view [--console] [--width N --height N] address\n");
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ruffle_view");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* control = telvoro::shell::CreateBrowserControl();
  // The control's first view; the reports below are of it alone.
  GtkWidget* view = GTK_WIDGET(telvoro::shell::BrowserControlView(control));
  if (console) {
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                                TRUE);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(LoadChanged), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(LoadFailed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(WebProcessTerminated), nullptr);
  gtk_container_add(GTK_CONTAINER(window), control);
  gtk_widget_show_all(window);
  telvoro::shell::LoadInBrowserControl(control, address);
  gtk_main();
  return 0;
}
