#include "shell/gtk/browser.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/given_address.h"
#include "shell/gtk/media_report.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/navigation_rules.h"
#include "shell/gtk/player_deck.h"
#include "shell/gtk/ruffle.h"

namespace telvoro::shell {

namespace {

// Ruffle as found when the first control was made; absent when it is not installed.
struct Ruffle {
  std::string directory;
  WebKitUserScript* pageScript = nullptr;
};

std::string JoinSearchPath(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& dir : path) out += (out.empty() ? "" : ", ") + dir;
  return out;
}

void FinishWithError(WebKitURISchemeRequest* request, GQuark domain, int code, const char* message) {
  GError* error = g_error_new_literal(domain, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves Ruffle's files from the UI process, so the sandboxed web processes
// need no view of the disk and nothing of Ruffle comes from the internet.
void ServeRuffleFile(WebKitURISchemeRequest* request, gpointer data) {
  const auto* ruffle = static_cast<const Ruffle*>(data);
  const std::optional<std::string> name = ruffle::RequestedFile(webkit_uri_scheme_request_get_uri(request));
  if (!name || !navigation::RuffleFileType(*name)) {
    FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such Ruffle file");
    return;
  }
  const std::string path = ruffle->directory + "/" + *name;
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  g_object_unref(file);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gint64 size = -1;
  if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
    size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  g_object_unref(stream);
  const std::string contentType(ruffle::ContentType(*name));
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Pages of any origin load Ruffle's scripts and fetch its WebAssembly. The
  // headers replace all others, the content type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

std::string_view WithoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// Whether WebKit would save this answer rather than show it: the server asks
// for that (an attachment), or it is nothing the view can show.
bool WouldBeSaved(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    char* disposition = nullptr;
    if (soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
      const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
      g_free(disposition);
      if (attachment) return true;
    }
  }
  return !webkit_response_policy_decision_is_mime_type_supported(decision);
}

// What a control shows of Ruffle's player pages (PlayerPage), kept on the view.
struct PlayerState {
  std::string asked;    // the movie whose player page was asked for, until a page commits
  std::string playing;  // the movie the player page on show plays; empty: no player page on show
  unsigned loads = 0;   // loads started so far, to tell whether a newer one began
};
constexpr char kPlayerState[] = "telvoro-player";

PlayerState& StateOf(WebKitWebView* view) {
  auto* state = static_cast<PlayerState*>(g_object_get_data(G_OBJECT(view), kPlayerState));
  if (!state) {
    state = new PlayerState;
    g_object_set_data_full(G_OBJECT(view), kPlayerState, state,
                           [](gpointer data) { delete static_cast<PlayerState*>(data); });
  }
  return *state;
}

// A browser control is a GtkStack of views, one on show; which one, and which
// player page is kept aside for the next movie, is the PlayerDeck's to say. A
// control that never showed a movie holds one view, and pays nothing for this.
WebKitWebView* AsView(PlayerDeck::View view) { return WEBKIT_WEB_VIEW(const_cast<void*>(view)); }

struct Deck;
constexpr char kDeck[] = "telvoro-deck";

Deck* DeckOf(WebKitWebView* view) { return static_cast<Deck*>(g_object_get_data(G_OBJECT(view), kDeck)); }

// Out of the deck now, destroyed once the signal it may be inside of is over.
void DropView(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kDeck, nullptr);
  gtk_widget_hide(GTK_WIDGET(view));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(view), g_object_unref);
}

// The player page set aside stops its movie: no sound, nothing drawn, and its
// player let go of, but Ruffle stays ready for the next one.
void RestPlayer(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, ruffle::RestScript(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkWidget* AddView(Deck& deck, GtkWidget* related);

struct Deck final : PlayerDeck::Views {
  GtkWidget* stack = nullptr;
  GtkWidget* related = nullptr;  // for the first view: another control's, whose web process it shares
  std::optional<PlayerDeck> turns;  // made once the first view is
  bool muted = false;               // a hidden control: nobody would know where the sound comes from

  PlayerDeck::View Add() override {
    return AddView(*this, turns ? GTK_WIDGET(AsView(turns->Front())) : related);
  }
  void Show(PlayerDeck::View view) override {
    gtk_stack_set_visible_child(GTK_STACK(stack), GTK_WIDGET(AsView(view)));
  }
  void Drop(PlayerDeck::View view) override { DropView(AsView(view)); }
  void Rest(PlayerDeck::View view) override { RestPlayer(AsView(view)); }
  void Empty(PlayerDeck::View view) override { webkit_web_view_load_uri(AsView(view), "about:blank"); }
};

// Whether nobody sees the view now: a player page kept aside, or an emptied view.
bool OutOfSight(WebKitWebView* view) {
  const Deck* deck = DeckOf(view);
  return deck && deck->turns->OutOfSight(view);
}

void TrackPlayerPage(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  PlayerState& state = StateOf(view);
  if (event == WEBKIT_LOAD_STARTED) ++state.loads;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  // The page that commits is the player page asked for when it has its address;
  // anything else committed in its place (a newer address, a reload) is not.
  state.playing = !state.asked.empty() && uri && state.asked == uri ? state.asked : std::string();
  state.asked.clear();
}

void ForgetPlayerPage(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  PlayerState& state = StateOf(view);
  state.playing.clear();
  state.asked.clear();
}

void ShowPlayerPage(WebKitWebView* view, const std::string& address) {
  StateOf(view).asked = address;
  // Not as alternate content of the address: the control's address would then
  // stay that one, whatever movie the page goes on to play.
  webkit_web_view_load_html(view, ruffle::PlayerPage(address).c_str(), address.c_str());
}

// A movie handed to a player page that is already there. Should the page not
// take it after all, it gets a player page of its own, unless a newer load has
// begun meanwhile.
struct PendingMovie {
  GWeakRef view;
  std::string address;
  unsigned loads;
};

void MovieTaken(GObject* object, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingMovie*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
  const bool taken = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&pending->view))) {
    PlayerState& state = StateOf(view);
    if (taken) {
      state.playing = pending->address;
    } else if (state.loads == pending->loads) {
      ShowPlayerPage(view, pending->address);
    }
    g_object_unref(view);
  }
  g_weak_ref_clear(&pending->view);
  delete pending;
}

// A movie of the origin of the player page kept aside plays there: the page
// comes back on show in place of the view that brought the answer. (Every
// address written to the control while a player page is on show loads beside
// it, so a player page is kept whenever one could take the movie.)
bool BringBackKeptPlayer(WebKitWebView* view, const std::string& address) {
  Deck* deck = DeckOf(view);
  if (!deck || !deck->turns->Kept()) return false;
  const std::optional<std::string> origin = ruffle::Origin(address);
  if (!origin || origin != ruffle::Origin(StateOf(AsView(deck->turns->Kept())).playing)) return false;
  auto* player = AsView(deck->turns->BringBackKept(view));
  if (!player) return false;
  auto* pending = new PendingMovie{{}, address, StateOf(player).loads};
  g_weak_ref_init(&pending->view, player);
  webkit_web_view_evaluate_javascript(player, ruffle::PlayScript(address).c_str(), -1, nullptr, nullptr, nullptr,
                                      MovieTaken, pending);
  return true;
}

void OnDeckLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (Deck* deck = DeckOf(view)) deck->turns->Committed(view, !StateOf(view).playing.empty());
}

void OnDeckViewTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (Deck* deck = DeckOf(view)) deck->turns->Terminated(view);
}

// A player address that answers with a Flash movie becomes Ruffle's player of
// that movie, filling the control.
bool ShowAsFlashMovie(WebKitWebView* view, WebKitResponsePolicyDecision* responseDecision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) return false;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
  const char* uri = webkit_uri_response_get_uri(response);
  if (!uri || !(g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"))) return false;
  std::optional<std::string> contentType, disposition;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    if (const char* value = soup_message_headers_get_one(headers, "Content-Type")) contentType = value;
    if (const char* value = soup_message_headers_get_one(headers, "Content-Disposition")) disposition = value;
  }
  if (!navigation::IsMovieAnswer(static_cast<int>(webkit_uri_response_get_status_code(response)), contentType,
                                 disposition, uri))
    return false;
  // While a handler blocks the main loop (a page download, a message box) the
  // control may have been given a new address since this answer came; showing
  // the old movie now would undo that newer load.
  const char* current = webkit_web_view_get_uri(view);
  const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(responseDecision));
  if (!current || !requested || WithoutFragment(current) != WithoutFragment(requested)) return false;

  // The movie is fetched again by the player, from its own origin; this
  // response stops after its headers.
  const std::string address = uri;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(responseDecision));
  if (!BringBackKeptPlayer(view, address)) ShowPlayerPage(view, address);
  return true;
}

// A page stays inside its control: no new windows, and nothing it answers is
// saved. An answer the control cannot show is dropped, so the control keeps
// what it showed before.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer ruffle) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (RefusedByNavigationRules(decision, type)) return TRUE;
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (ruffle && ShowAsFlashMovie(view, responseDecision)) return TRUE;
  if (!WouldBeSaved(responseDecision)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

const Ruffle* SetUpRuffle(WebKitWebContext* context) {
  const std::vector<std::string> searchPath = ruffle::SearchPath();
  const std::optional<std::string> directory = ruffle::FindDirectory(searchPath);
  if (!directory) {
    std::fprintf(stderr, "telvoro: Flash players load without Ruffle: no ruffle.js in %s\n",
                 JoinSearchPath(searchPath).c_str());
    return nullptr;
  }
  auto* ruffle = new Ruffle{*directory};  // lives as long as the program
  webkit_web_context_register_uri_scheme(context, ruffle::kScheme, ServeRuffleFile, ruffle, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: https pages may load it without a mixed-content block. CORS: the
  // WebAssembly fetch from a page's own origin is allowed.
  webkit_security_manager_register_uri_scheme_as_secure(security, ruffle::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ruffle::kScheme);
  ruffle->pageScript = webkit_user_script_new(ruffle::PageScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  return ruffle;
}

// Nothing a page offers is saved, whatever started the download: an answer,
// a download link, a script. Cancelled before a destination is ever decided.
void RefuseDownload(WebKitWebContext*, WebKitDownload* download, gpointer) {
  webkit_download_cancel(download);
  // A destination asked for all the same is refused: a download that has none cannot write.
  g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) -> gboolean {
                     webkit_download_cancel(d);
                     return TRUE;
                   }),
                   nullptr);
  // A page may start downloads in a loop; one line now and then says what happens.
  static std::int64_t lastLine = 0;
  const std::int64_t now = g_get_monotonic_time();
  if (lastLine && now - lastLine < 10 * G_USEC_PER_SEC) return;
  lastLine = now;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  std::string shown = uri ? uri : "";
  if (shown.size() > 200) shown = shown.substr(0, 200) + "...";
  std::fprintf(stderr, "telvoro: a page offered %s for saving; nothing is saved\n", shown.c_str());
}

struct Context {
  WebKitWebContext* context = nullptr;
  const Ruffle* ruffle = nullptr;
};

const Context& SharedContext() {
  static const Context shared = [] {
    Context c;
    // Website data (disk cache, cookies, local storage, IndexedDB, service
    // workers, HSTS) lives in memory only: a page must not be able to write files.
    c.context = webkit_web_context_new_ephemeral();
    webkit_website_data_manager_set_persistent_credential_storage_enabled(
        webkit_web_context_get_website_data_manager(c.context), FALSE);
    g_signal_connect(c.context, "download-started", G_CALLBACK(RefuseDownload), nullptr);
    // Untrusted pages and Flash: every web process runs in bubblewrap. This
    // holds only when set before the first web process starts.
    webkit_web_context_set_sandbox_enabled(c.context, TRUE);
    // Our own requests say zh-CN; the controls say the same, whatever the
    // process locale (Ruffle cannot start under an engine language of "c").
    const char* languages[] = {"zh-CN", nullptr};
    webkit_web_context_set_preferred_languages(c.context, languages);
    webkit_web_context_set_cache_model(c.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    c.ruffle = SetUpRuffle(c.context);
    return c;
  }();
  return shared;
}

// Whether the widget and its containers below the window are shown; a hidden
// window does not count, since it may be shown again.
bool ShownInItsWindow(GtkWidget* widget) {
  for (; widget && !gtk_widget_is_toplevel(widget); widget = gtk_widget_get_parent(widget))
    if (!gtk_widget_get_visible(widget)) return false;
  return true;
}

// A web process that dies leaves its controls blank, and the player would stay
// blank until the user plays again. Load the address once more, but not
// again within a short while: a page that kills its process every time must
// not start a loop.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Only the front holds an address to load again: not a player page kept aside, nor an emptied view.
  if (const Deck* deck = DeckOf(view); deck && deck->turns->Front() != view) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !*uri) return;  // a control that shows nothing loses nothing
  // What the page went on to is not loaded again: only what the program gave.
  const std::string given = GivenAddress(GTK_WIDGET(view));
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  constexpr std::int64_t kQuietMicroseconds = 30 * G_USEC_PER_SEC;
  static const char kLastReload[] = "telvoro-last-reload";
  const std::int64_t now = g_get_monotonic_time();
  auto* last = static_cast<std::int64_t*>(g_object_get_data(G_OBJECT(view), kLastReload));
  // A hidden control (the notice page's) is not loaded again: nobody sees it,
  // and each visit of the notice page counts as a use of the program.
  const bool again = !given.empty() && ShownInItsWindow(GTK_WIDGET(view)) && (!last || now - *last >= kQuietMicroseconds);
  std::fprintf(stderr, "telvoro: the web process %s showing %s%s%s\n", why, uri,
               !again ? "" : given == uri ? "; loading it again" : "; loading again the address it was given, ",
               again && given != uri ? given.c_str() : "");
  if (!again) return;
  if (!last) {
    last = g_new(std::int64_t, 1);
    g_object_set_data_full(G_OBJECT(view), kLastReload, last, g_free);
  }
  *last = now;
  // Not from inside the signal: WebKit is still tearing the old process down
  // and drops a load asked for now.
  struct Reload {
    GWeakRef view;
    std::string uri;
  };
  auto* pending = new Reload{{}, given};
  g_weak_ref_init(&pending->view, view);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* reload = static_cast<Reload*>(data);
        if (auto* alive = static_cast<WebKitWebView*>(g_weak_ref_get(&reload->view))) {
          webkit_web_view_load_uri(alive, reload->uri.c_str());
          g_object_unref(alive);
        }
        return G_SOURCE_REMOVE;
      },
      pending,
      [](gpointer data) {
        auto* reload = static_cast<Reload*>(data);
        g_weak_ref_clear(&reload->view);
        delete reload;
      });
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
// but a page cannot bury the user under them: after the first few of one page,
// the rest are answered at once as if dismissed (confirm: no, prompt: nothing),
// as browsers offer to "prevent this page from creating additional dialogs". A
// control that is not on screen (the hidden notice page, the player while the
// tutorial window is up) has nobody to answer, and its web process, which the
// player shares, would wait for ever: its dialogs are all answered at once.
// Leaving a page is never asked about: the address the program gives wins.
constexpr int kDialogsShownPerPage = 3;
const char kDialogsShown[] = "telvoro-dialogs-shown";

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  const int shown = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kDialogsShown));
  if (!gtk_widget_is_visible(GTK_WIDGET(view)) || OutOfSight(view) || shown >= kDialogsShownPerPage) return TRUE;
  g_object_set_data(G_OBJECT(view), kDialogsShown, GINT_TO_POINTER(shown + 1));
  return FALSE;  // WebKit shows it in the control
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(view), kDialogsShown, nullptr);
}

// A player that does not load is otherwise silent; one line says why.
gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  if (!LoadWasReplaced(error)) std::fprintf(stderr, "telvoro: %s did not load: %s\n", uri, error->message);
  return FALSE;  // WebKit shows its own error page
}

}  // namespace

bool LoadWasReplaced(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

GtkWidget* CreateBrowserView(GtkWidget* related) {
  const Context& shared = SharedContext();
  // A related view shares the other's web process, user content manager
  // (with the page script already in it) and settings.
  // A related view shares the other's website policies as well. A movie or a
  // page's video starts with its sound, as the user asked for it by pressing
  // Enter; WebKit's default would keep it silent until a click into the page,
  // which nobody is told to make. A page still pauses and mutes its own media.
  GtkWidget* view = nullptr;
  if (related) {
    view = webkit_web_view_new_with_related_view(WEBKIT_WEB_VIEW(related));
  } else {
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context, "website-policies", policies,
                                   nullptr));
    g_object_unref(policies);
  }
  if (!related) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    if (shared.ruffle) webkit_user_content_manager_add_script(content, shared.ruffle->pageScript);
    WatchMediaFailures(content);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), const_cast<Ruffle*>(shared.ruffle));
  g_signal_connect(view, "create", G_CALLBACK(RefuseNewWindow), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(AnswerPermissionQuery), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(RefusePrinting), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  if (shared.ruffle) {
    g_signal_connect(view, "load-changed", G_CALLBACK(TrackPlayerPage), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(ForgetPlayerPage), nullptr);
  }
  return view;
}

namespace {

GtkWidget* AddView(Deck& deck, GtkWidget* related) {
  GtkWidget* view = CreateBrowserView(related);
  g_object_set_data(G_OBJECT(view), kDeck, &deck);
  // After the player page's own tracking, which tells whether a page is one.
  g_signal_connect(view, "load-changed", G_CALLBACK(OnDeckLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnDeckViewTerminated), nullptr);
  webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(view), deck.muted);
  gtk_widget_show(view);
  gtk_container_add(GTK_CONTAINER(deck.stack), view);
  return view;
}

// A control that is not shown in its window (the notice page's) never sounds;
// a window that is only hidden for a while (behind the tutorial) keeps its sound.
void MuteWhileHidden(Deck& deck) {
  bool muted = !ShownInItsWindow(deck.stack);
  if (muted == deck.muted) return;
  deck.muted = muted;
  gtk_container_foreach(
      GTK_CONTAINER(deck.stack),
      [](GtkWidget* view, gpointer data) { webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(view), *static_cast<bool*>(data)); },
      &muted);
}

Deck& DeckOfControl(GtkWidget* control) { return *static_cast<Deck*>(g_object_get_data(G_OBJECT(control), kDeck)); }

}  // namespace

GtkWidget* CreateBrowserControl(GtkWidget* related) {
  auto* deck = new Deck;
  deck->stack = gtk_stack_new();
  g_object_set_data_full(G_OBJECT(deck->stack), kDeck, deck, [](gpointer data) { delete static_cast<Deck*>(data); });
  // Views that outlive the stack for a moment (dropped, or inside a signal)
  // find no deck.
  g_signal_connect(deck->stack, "destroy", G_CALLBACK(+[](GtkWidget* stack, gpointer) {
                     gtk_container_foreach(
                         GTK_CONTAINER(stack), [](GtkWidget* view, gpointer) {
                           g_object_set_data(G_OBJECT(view), kDeck, nullptr);
                         },
                         nullptr);
                   }),
                   nullptr);
  // Shown or hidden with its box: mapped or unmapped then.
  auto remute = +[](GtkWidget* stack, gpointer) {
    if (auto* shown = static_cast<Deck*>(g_object_get_data(G_OBJECT(stack), kDeck))) MuteWhileHidden(*shown);
  };
  g_signal_connect(deck->stack, "map", G_CALLBACK(remute), nullptr);
  g_signal_connect(deck->stack, "unmap", G_CALLBACK(remute), nullptr);
  deck->related = related ? GTK_WIDGET(BrowserControlView(related)) : nullptr;
  deck->turns.emplace(*deck, deck->Add());
  return deck->stack;
}

WebKitWebView* BrowserControlView(GtkWidget* control) { return AsView(DeckOfControl(control).turns->Front()); }

void LoadInBrowserControl(GtkWidget* control, const char* uri) {
  RememberGivenAddress(control, uri);
  MuteWhileHidden(DeckOfControl(control));
  PlayerDeck& turns = *DeckOfControl(control).turns;
  const bool player = !StateOf(AsView(turns.Front())).playing.empty();
  webkit_web_view_load_uri(AsView(turns.ViewForLoad(player)), uri);
}

}  // namespace telvoro::shell
