#include "shell/gtk/browser/page_requests.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/browser/log_text.h"
#include "shell/browser/navigation_rules.h"
#include "shell/gtk/browser/web_view_state.h"
#include "shell/gtk/browser/webkit_workarounds.h"

namespace telvoro::shell {
namespace {

// Nothing a page offers is saved, whatever started the download: an answer,
// a download link, a script. Cancelled before a destination is ever decided.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer lastLineTime) {
  webkit_download_cancel(download);
  // A destination asked for all the same is refused: a download that has none cannot write.
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  // A page may start downloads in a loop; one line now and then says what happens.
  std::int64_t& lastLine = *static_cast<std::int64_t*>(lastLineTime);
  const std::int64_t now = g_get_monotonic_time();
  if (lastLine && now - lastLine < 10 * G_USEC_PER_SEC) return;
  lastLine = now;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  std::fprintf(stderr, "telvoro: a page offered %s for saving; nothing is saved\n", Printable(uri ? uri : "", 200).c_str());
}

// Camera, microphone, location, notifications, pointer lock, clipboard,
// storage access, DRM: a player needs none of them and nobody is asked.
gboolean DenyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean AnswerPermissionQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer) {
  webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

// No file dialog over the player, and no print dialog (which could also print to a file).
gboolean RefuseFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean RefusePrinting(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

// A new window of the page's own is never made.
GtkWidget* RefuseNewWindow(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The embedded browser shows a page's alert, confirm and prompt in the control,
// but a page cannot bury the user under them: after the first few since the
// program gave the address (a page may load itself again and again), the rest
// are answered at once as if dismissed (confirm: no, prompt: nothing),
// as browsers offer to "prevent this page from creating additional dialogs". A
// control that is not on screen (the hidden notice page, the player while the
// tutorial window is up) has nobody to answer, and its web process, which the
// player shares, would wait for ever: its dialogs are all answered at once.
// Leaving a page is never asked about: the address the program gives wins.

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  WebView& state = WebViewOf(view);
  const bool outOfSight = state.owner && state.owner->OutOfSight(view);
  if (!state.decisions.ShowDialog(gtk_widget_is_visible(GTK_WIDGET(view)) && !outOfSight)) return TRUE;
  workarounds::LetDraw(view);
  return FALSE;  // WebKit shows it in the control
}

// WebKit's login dialog, which an always-on-top window would hold over every
// other: only in a view on screen, only for the host of the address the program
// gave (or the user's proxy), and it counts among the dialogs above.
gboolean OnAuthenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  WebView& state = WebViewOf(view);
  const bool onScreen = gtk_widget_is_visible(GTK_WIDGET(view)) && state.owner && !state.owner->OutOfSight(view);
  const char* host = webkit_authentication_request_get_host(request);
  const bool hostGiven = webkit_authentication_request_is_for_proxy(request) ||
                         navigation::MayAskForLogin(state.owner ? state.owner->GivenAddress() : std::string(),
                                                    host ? host : "");
  if (!state.decisions.ShowLogin(onScreen, hostGiven)) {
    // As if the user had declined: the server's own answer shows.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }
  workarounds::LetDraw(view);
  return FALSE;  // WebKit shows it in the control
}

}  // namespace

void RefuseDownloads(WebKitWebContext* context) {
  // The time of the last line said about a refused download, owned by the handler.
  g_signal_connect_data(context, "download-started", G_CALLBACK(RefuseDownload), new std::int64_t(0),
                        [](gpointer data, GClosure*) { delete static_cast<std::int64_t*>(data); },
                        GConnectFlags(0));
}

void KeepPageInItsView(WebKitWebView* view) {
  g_signal_connect(view, "create", G_CALLBACK(RefuseNewWindow), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(AnswerPermissionQuery), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(RefusePrinting), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), nullptr);
}

}  // namespace telvoro::shell
