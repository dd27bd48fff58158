#include "shell/gtk/browser/web_view.h"

#include <cstdio>
#include <string_view>

#include "shell/browser/load_failure.h"
#include "shell/browser/log_text.h"
#include "shell/browser/navigation_rules.h"
#include "shell/gtk/browser/fullscreen.h"
#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/media_report.h"
#include "shell/gtk/browser/navigation_policy.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/browser/ruffle_scheme.h"

namespace telvoro::shell {

namespace {

constexpr char kState[] = "telvoro-view";

std::string_view WithoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// Whether an answer is of the load the view is on now. While a handler blocks
// the main loop (a page download, a message box) the control may have been
// given a new address since the answer came, and acting on the old answer
// would undo that newer load.
bool OfTheCurrentLoad(WebKitWebView* view, WebKitResponsePolicyDecision* decision) {
  const char* current = webkit_web_view_get_uri(view);
  const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  return current && requested && WithoutFragment(current) == WithoutFragment(requested);
}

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
  if (!OfTheCurrentLoad(view, responseDecision)) return false;

  // The movie is fetched again by the player, from its own origin; this
  // response stops after its headers.
  const std::string address = uri;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(responseDecision));
  StateOf(view).givenUncommitted = false;  // it brought a movie
  ViewOwner* owner = StateOf(view).owner;
  if (!owner || !owner->PlayInKeptPage(view, address)) ShowPlayerPage(view, address);
  return true;
}

// An answer neither shown nor saved. A page that went somewhere of its own
// accord keeps what it showed; an address the program gave says on screen
// that it brought nothing to show, or the last movie would play on as if the
// user had entered nothing.
void AnswerDropped(WebKitWebView* view, WebKitResponsePolicyDecision* decision, const char* why) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return;
  ViewState& state = StateOf(view);
  if (!state.givenUncommitted) {
    if (state.owner) state.owner->Settled(view);
    return;
  }
  // The answer of a load the program has replaced since (the start-up's movie
  // coming in after the user entered an address): the newer load goes on, and
  // nothing is said of the old one.
  if (!OfTheCurrentLoad(view, decision)) return;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  const char* type = webkit_uri_response_get_mime_type(response);
  const std::string detail = why ? why : std::string("内容类型：") + (type && *type ? type : "未注明");
  const std::string given = state.owner ? state.owner->GivenAddress() : std::string();
  const char* answered = webkit_uri_response_get_uri(response);
  const std::string shown = !given.empty() ? given : answered ? answered : "";
  std::fprintf(stderr, "telvoro: %s did not load: its answer (%s) is neither a page nor a movie\n",
               Printable(shown, 200).c_str(), Printable(type ? type : "no type", 100).c_str());
  ShowLoadFailure(view, failure::Kind::kNotShowable, shown.c_str(), detail.c_str());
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
  if (RefusedByNavigationRules(decision, type)) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
      AnswerDropped(view, WEBKIT_RESPONSE_POLICY_DECISION(decision), "这个地址不能在播放器里打开");
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (ruffle && ShowAsFlashMovie(view, responseDecision)) return TRUE;
  if (!WouldBeSaved(responseDecision)) return FALSE;
  webkit_policy_decision_ignore(decision);
  AnswerDropped(view, responseDecision, nullptr);
  return TRUE;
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
  WebKitUserScript* pageScript = nullptr;  // Ruffle's, when it is installed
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
    c.pageScript = SetUpRuffleScheme(c.context);
    return c;
  }();
  return shared;
}

// Asked to draw a view that has no page drawn yet, WebKit waits for the web
// process to paint one: half a second and more each time, all of it when the
// web process is itself waiting for this process (while it starts, or for a
// file of our scheme). The window redraws the player many times while the web
// process starts (the address bar lies over it), which held the main loop, and
// with it the player's load, for seconds. A view has nothing to show before its
// first page anyway: the views made before any page has loaded draw nothing
// (what lies below them shows) until their first page has committed and
// finished loading, a load has failed for good, the page asks for a dialog, or
// the web process has ended; a page that keeps loading is drawn a while after
// it committed. Views made once a page has loaded, with the web process up,
// draw as WebKit does.
constexpr guint kDrawAfterCommitMilliseconds = 2000;
bool aPageHasLoaded = false;

gboolean HoldDrawing(GtkWidget* view, cairo_t*, gpointer) { return !StateOf(WEBKIT_WEB_VIEW(view)).drawn; }

void LetDraw(WebKitWebView* view) {
  ViewState& state = StateOf(view);
  if (state.drawn) return;
  state.drawn = true;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

void LetDrawLater(WebKitWebView* view) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kDrawAfterCommitMilliseconds,
      [](gpointer data) -> gboolean {
        if (WebKitWebView* alive = static_cast<WeakView*>(data)->Get()) {
          LetDraw(alive);
          g_object_unref(alive);
        }
        return G_SOURCE_REMOVE;
      },
      new WeakView(view), [](gpointer data) { delete static_cast<WeakView*>(data); });
}

// Not from inside the signal: WebKit is still tearing the old process down
// and drops a load asked for now.
void LoadLater(WebKitWebView* view, const char* uri) {
  struct Reload {
    WeakView view;
    std::string uri;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* reload = static_cast<Reload*>(data);
        if (WebKitWebView* alive = reload->view.Get()) {
          webkit_web_view_load_uri(alive, reload->uri.c_str());
          g_object_unref(alive);
        }
        return G_SOURCE_REMOVE;
      },
      new Reload{WeakView(view), uri}, [](gpointer data) { delete static_cast<Reload*>(data); });
}

// A web process that dies leaves its controls blank, and the player would stay
// blank until the user plays again. Load the address once more, but not
// again within a short while: a page that kills its process every time must
// not start a loop.
void LoadAgainAfterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  ViewState& state = StateOf(view);
  // Only the front holds an address to load again: not a player page kept aside, nor an emptied view.
  if (state.owner && !state.owner->IsFront(view)) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || !*uri || g_str_equal(uri, "about:blank")) return;  // a control that shows nothing loses nothing
  // What the page went on to is not loaded again, only what the program gave:
  // a page chooses where it goes, and can end its own web process on purpose.
  const std::string given = state.owner ? state.owner->GivenAddress() : std::string();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  constexpr std::int64_t kQuietMicroseconds = 30 * G_USEC_PER_SEC;
  const std::int64_t now = g_get_monotonic_time();
  // A hidden control (the notice page's) is not loaded again: nobody sees it,
  // and each visit of the notice page counts as a use of the program.
  const bool again = !given.empty() && ShownInItsWindow(GTK_WIDGET(view)) &&
                     (!state.lastReload || now - *state.lastReload >= kQuietMicroseconds);
  std::fprintf(stderr, "telvoro: the web process %s showing %s%s%s\n", why, Printable(uri, 200).c_str(),
               !again ? "" : given == uri ? "; loading it again" : "; loading again the address it was given, ",
               again && given != uri ? Printable(given, 200).c_str() : "");
  if (again) {
    state.lastReload = now;
    LoadLater(view, given.c_str());
    return;
  }
  // Not loaded again: the control says so rather than stay blank.
  if (given.empty() || !ShownInItsWindow(GTK_WIDGET(view))) return;
  const std::string shown = uri;
  Later<WebKitWebView>(view, 0, [shown, why](WebKitWebView* alive) {
    ShowLoadFailure(alive, failure::Kind::kPlayerGone, shown.c_str(), why);
  });
}

// A load that has started, failed or ended with its process lets the newest
// address given meanwhile go.
void LoadStarted(WebKitWebView* view) {
  ViewState& state = StateOf(view);
  if (!state.starting) return;
  state.starting = 0;
  if (state.next.empty()) return;
  const std::string next = std::move(state.next);
  state.next.clear();
  LoadGivenAddress(view, next.c_str());
}

// Everything a view does when its web process ends, in this order: what the
// view itself knows goes, the address is loaded again, the control takes note.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // The address given last is loaded again below, if at all.
  StateOf(view).starting = 0;
  StateOf(view).next.clear();
  StateOf(view).asked.clear();
  LetDraw(view);  // no web process to wait for
  LoadAgainAfterCrash(view, reason);
  if (ViewOwner* owner = StateOf(view).owner) owner->Terminated(view);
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
constexpr int kDialogsShownPerPage = 3;

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  ViewState& state = StateOf(view);
  const bool outOfSight = state.owner && state.owner->OutOfSight(view);
  if (!gtk_widget_is_visible(GTK_WIDGET(view)) || outOfSight || state.dialogsShown >= kDialogsShownPerPage)
    return TRUE;
  ++state.dialogsShown;
  LetDraw(view);
  return FALSE;  // WebKit shows it in the control
}

// WebKit's login dialog, which an always-on-top window would hold over every
// other: only in a view on screen, only for the host of the address the program
// gave (or the user's proxy), and it counts among the dialogs above.
gboolean OnAuthenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer) {
  ViewState& state = StateOf(view);
  const bool onScreen = gtk_widget_is_visible(GTK_WIDGET(view)) && state.owner && !state.owner->OutOfSight(view);
  const char* host = webkit_authentication_request_get_host(request);
  const bool hostGiven = webkit_authentication_request_is_for_proxy(request) ||
                         navigation::MayAskForLogin(state.owner ? state.owner->GivenAddress() : std::string(),
                                                    host ? host : "");
  if (!onScreen || !hostGiven || state.dialogsShown >= kDialogsShownPerPage) {
    // As if the user had declined: the server's own answer shows.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }
  ++state.dialogsShown;
  LetDraw(view);
  return FALSE;  // WebKit shows it in the control
}

// The one handler of a view's loads. The page that commits is the player page
// asked for when it has its address; anything else committed in its place (a
// newer address, a reload) is not.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  ViewState& state = StateOf(view);
  if (event == WEBKIT_LOAD_STARTED) {
    ++state.loads;
    state.pageCommitted = false;
    LoadStarted(view);
  }
  // A movie's answer ends its load with nothing committed: its player page is still to come.
  if (event == WEBKIT_LOAD_FINISHED && state.pageCommitted) {
    aPageHasLoaded = true;
    LetDraw(view);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  state.pageCommitted = true;
  state.givenUncommitted = false;
  if (!state.drawn) LetDrawLater(view);
  const char* uri = webkit_web_view_get_uri(view);
  const std::string movie = !state.asked.empty() && uri && state.asked == uri ? state.asked : std::string();
  state.asked.clear();
  if (state.owner) state.owner->Committed(view, movie);
}

// A player that does not load says why, in the control and in one line of the log.
gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  LoadStarted(view);
  if (LoadWasReplaced(error)) return FALSE;
  std::fprintf(stderr, "telvoro: %s did not load: %s\n", Printable(uri ? uri : "", 200).c_str(),
               Printable(error->message, 300).c_str());
  ShowLoadFailure(view, failure::KindOf(error), uri ? uri : "", error->message);
  return TRUE;
}

// What was wrong with the certificate, in the words of the failure page.
std::string CertificateProblem(GTlsCertificateFlags errors) {
  const struct {
    GTlsCertificateFlags flag;
    const char* words;
  } kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "证书的签发者不受信任"},  {G_TLS_CERTIFICATE_BAD_IDENTITY, "证书与主机名不符"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "证书尚未生效"},      {G_TLS_CERTIFICATE_EXPIRED, "证书已过期"},
      {G_TLS_CERTIFICATE_REVOKED, "证书已被吊销"},            {G_TLS_CERTIFICATE_INSECURE, "证书的算法不安全"},
  };
  std::string words;
  for (const auto& problem : kProblems) {
    if (errors & problem.flag) words += (words.empty() ? "" : "；") + std::string(problem.words);
  }
  return words.empty() ? "证书有误" : words;
}

gboolean OnLoadFailedWithTlsErrors(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                   gpointer) {
  LoadStarted(view);
  std::fprintf(stderr, "telvoro: %s did not load: its certificate is not valid (flags 0x%x)\n",
               Printable(uri, 200).c_str(), static_cast<unsigned>(errors));
  ShowLoadFailure(view, failure::Kind::kInsecure, uri, CertificateProblem(errors).c_str());
  return TRUE;
}

GtkWidget* NewView(const Context& shared, GtkWidget* related) {
  // A related view shares the other's web process, user content manager
  // (with the page script already in it), settings and website policies. A
  // movie or a page's video starts with its sound, as the user asked for it by
  // pressing Enter; WebKit's default would keep it silent until a click into
  // the page, which nobody is told to make. A page still pauses and mutes its own media.
  if (related) return webkit_web_view_new_with_related_view(WEBKIT_WEB_VIEW(related));
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context, "website-policies", policies, nullptr));
  g_object_unref(policies);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  if (shared.pageScript) webkit_user_content_manager_add_script(content, shared.pageScript);
  WatchMediaFailures(content);
  return view;
}

}  // namespace

bool ShownInItsWindow(GtkWidget* widget) {
  for (; widget && !gtk_widget_is_toplevel(widget); widget = gtk_widget_get_parent(widget))
    if (!gtk_widget_get_visible(widget)) return false;
  return true;
}

ViewState& StateOf(WebKitWebView* view) {
  auto* state = static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kState));
  if (!state) {
    state = new ViewState;
    g_object_set_data_full(G_OBJECT(view), kState, state, [](gpointer data) { delete static_cast<ViewState*>(data); });
  }
  return *state;
}

void LoadGivenAddress(WebKitWebView* view, const char* uri) {
  ViewState& state = StateOf(view);
  if (!uri) return;
  if (state.starting) {
    state.next = uri;
    return;
  }
  state.dialogsShown = 0;
  if (failure::RestrictedPort(uri)) {
    // WebKit would load nothing and say nothing.
    std::fprintf(stderr, "telvoro: %s did not load: its port is one that browsers never connect to\n",
                 Printable(uri, 200).c_str());
    ShowLoadFailure(view, failure::Kind::kRestrictedPort, uri, "");
    return;
  }
  state.givenUncommitted = true;
  // Numbered, so that the timer of an older load cannot let a newer one's address go.
  static unsigned lastLoad = 0;
  if (++lastLoad == 0) ++lastLoad;  // 0 means none
  state.starting = lastLoad;
  // A load that says nothing at all (a web process that never comes up) holds
  // no newer address back for long. The hold guards against a cause not found:
  // two loads asked of a view 20 ms apart, before its web process had started
  // the first, left the view with no page for good (desktop.instance's
  // first test, the start-up's load and then the address handed over, showed
  // it in about one full run of six without the hold).
  constexpr guint kHoldMilliseconds = 3000;
  struct Start {
    WeakView view;
    unsigned load;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kHoldMilliseconds,
      [](gpointer data) -> gboolean {
        auto* start = static_cast<Start*>(data);
        if (WebKitWebView* alive = start->view.Get()) {
          if (StateOf(alive).starting == start->load) LoadStarted(alive);
          g_object_unref(alive);
        }
        return G_SOURCE_REMOVE;
      },
      new Start{WeakView(view), state.starting}, [](gpointer data) { delete static_cast<Start*>(data); });
  webkit_web_view_load_uri(view, uri);
}

void ShowLoadFailure(WebKitWebView* view, failure::Kind kind, const char* uri, const char* detail) {
  LetDraw(view);
  StateOf(view).asked.clear();
  // Shown as the failed address's own page, as WebKit's error page is: the
  // control's address stays the one it was given.
  webkit_web_view_load_alternate_html(view, failure::Page(kind, uri, detail).c_str(), uri, nullptr);
}

void ShowPlayerPage(WebKitWebView* view, const std::string& movie) {
  StateOf(view).asked = movie;
  // Not as alternate content of the address: the control's address would then
  // stay that one, whatever movie the page goes on to play.
  webkit_web_view_load_html(view, ruffle::PlayerPage(movie).c_str(), movie.c_str());
}

bool LoadWasReplaced(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

GtkWidget* CreateBrowserView(GtkWidget* related) {
  const Context& shared = SharedContext();
  GtkWidget* view = NewView(shared, related);
  StateOf(WEBKIT_WEB_VIEW(view)).drawn = aPageHasLoaded;
  g_signal_connect(view, "draw", G_CALLBACK(HoldDrawing), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), shared.pageScript);
  g_signal_connect(view, "create", G_CALLBACK(RefuseNewWindow), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(AnswerPermissionQuery), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(RefuseFileChooser), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(RefusePrinting), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(OnScriptDialog), nullptr);
  g_signal_connect(view, "authenticate", G_CALLBACK(OnAuthenticate), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), nullptr);
  ControlFullscreen(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace telvoro::shell
