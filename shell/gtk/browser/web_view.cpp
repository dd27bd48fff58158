#include "shell/gtk/browser/web_view.h"

#include <cstdio>
#include <string_view>

#include "shell/browser/load_failure.h"
#include "shell/browser/log_text.h"
#include "shell/browser/navigation_rules.h"
#include "shell/browser/scheme_limits.h"
#include "shell/gtk/browser/fullscreen.h"
#include "shell/gtk/browser/later.h"
#include "shell/gtk/browser/media_report.h"
#include "shell/gtk/browser/navigation_policy.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/browser/page_requests.h"
#include "shell/gtk/browser/ruffle_scheme.h"
#include "shell/gtk/browser/web_view_state.h"
#include "shell/gtk/browser/webkit_workarounds.h"

// A view of ours: a WebKitWebView whose one field holds all the program
// keeps about it.
struct _TelvoroWebView {
  WebKitWebView parent;
  telvoro::shell::WebView* self;
};
G_DECLARE_FINAL_TYPE(TelvoroWebView, telvoro_web_view, TELVORO, WEB_VIEW, WebKitWebView)
G_DEFINE_FINAL_TYPE(TelvoroWebView, telvoro_web_view, WEBKIT_TYPE_WEB_VIEW)

static void telvoro_web_view_init(TelvoroWebView*) {}

static void telvoro_web_view_finalize(GObject* object) {
  delete TELVORO_WEB_VIEW(object)->self;
  G_OBJECT_CLASS(telvoro_web_view_parent_class)->finalize(object);
}

static void telvoro_web_view_class_init(TelvoroWebViewClass* type) {
  G_OBJECT_CLASS(type)->finalize = telvoro_web_view_finalize;
}

namespace telvoro::shell {

namespace {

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
  WebViewOf(view).decisions.MovieAnswered();
  ViewOwner* owner = WebViewOf(view).owner;
  if (!owner || !owner->PlayInKeptPage(view, address)) ShowPlayerPage(view, address);
  return true;
}

// An answer neither shown nor saved. A page that went somewhere of its own
// accord keeps what it showed; an address the program gave says on screen
// that it brought nothing to show, or the last movie would play on as if the
// user had entered nothing.
void AnswerDropped(WebKitWebView* view, WebKitResponsePolicyDecision* decision, const char* why) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return;
  WebView& state = WebViewOf(view);
  if (!state.decisions.GivenBroughtNothing()) {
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
  // The answer came and was seen: loading it again cannot bring anything else,
  // however long the failure page takes to come on a busy machine.
  if (state.owner) state.owner->Settled(view);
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

// What the program's views share: one per process.
struct Context {
  WebKitWebContext* context = nullptr;
  WebKitUserScript* pageScript = nullptr;  // Ruffle's, when it is installed
  bool aPageHasLoaded = false;             // views made from then on draw at once (HoldDrawing)
};

Context& SharedContext() {
  static Context shared = [] {
    Context c;
    // Website data (disk cache, cookies, local storage, IndexedDB, service
    // workers, HSTS) lives in memory only: a page must not be able to write files.
    c.context = webkit_web_context_new_ephemeral();
    webkit_website_data_manager_set_persistent_credential_storage_enabled(
        webkit_web_context_get_website_data_manager(c.context), FALSE);
    RefuseDownloads(c.context);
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

// Not from inside the signal: WebKit is still tearing the old process down
// and drops a load asked for now.
void LoadLater(WebKitWebView* view, const std::string& uri) {
  Later<WebKitWebView>(view, 0, [uri](WebKitWebView* alive) { webkit_web_view_load_uri(alive, uri.c_str()); });
}

// A web process that dies leaves its controls blank, and the player would stay
// blank until the user plays again. Load the address once more, but not
// again within a short while: a page that kills its process every time must
// not start a loop.
void LoadAgainAfterCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  WebView& state = WebViewOf(view);
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed";
  const char* uri = webkit_web_view_get_uri(view);
  // Only the front holds an address to load again: not a player page kept
  // aside, nor an emptied view. Each still says its process ended: a process
  // of its own may be the only one that did.
  const bool kept = state.owner && !state.owner->IsFront(view);
  if (kept || !uri || !*uri || g_str_equal(uri, "about:blank")) {
    std::fprintf(stderr, "telvoro: the web process %s showing %s; %s\n", why,
                 Printable(uri && *uri ? uri : "about:blank", 200).c_str(),
                 kept ? "a page kept aside, not loaded again" : "nothing to load again");
    return;
  }
  // What the page went on to is not loaded again, only what the program gave:
  // a page chooses where it goes, and can end its own web process on purpose.
  const std::string given = state.owner ? state.owner->GivenAddress() : std::string();
  const auto after = state.decisions.Crashed(!given.empty(), ShownInItsWindow(GTK_WIDGET(view)),
                                             g_get_monotonic_time());
  const bool again = after == ViewDecisions::AfterCrash::kLoadAgain;
  std::fprintf(stderr, "telvoro: the web process %s showing %s%s%s\n", why, Printable(uri, 200).c_str(),
               !again ? "" : given == uri ? "; loading it again" : "; loading again the address it was given, ",
               again && given != uri ? Printable(given, 200).c_str() : "");
  if (again) {
    LoadLater(view, given);
    return;
  }
  // Not loaded again: the control says so rather than stay blank.
  if (after != ViewDecisions::AfterCrash::kSayGone) return;
  const std::string shown = uri;
  Later<WebKitWebView>(view, 0, [shown, why](WebKitWebView* alive) {
    ShowLoadFailure(alive, failure::Kind::kPlayerGone, shown.c_str(), why);
  });
}

// A load that has started, failed or ended with its process lets the newest
// address given meanwhile go.
void GiveNext(WebKitWebView* view, const std::optional<std::string>& next) {
  if (next) LoadGivenAddress(view, next->c_str());
}

// Everything a view does when its web process ends, in this order: what the
// view itself knows goes, the address is loaded again, the control takes note.
void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // The address given last is loaded again below, if at all; there is no web process to wait for.
  if (WebViewOf(view).decisions.ProcessEnded()) gtk_widget_queue_draw(GTK_WIDGET(view));
  LoadAgainAfterCrash(view, reason);
  if (ViewOwner* owner = WebViewOf(view).owner) owner->Terminated(view);
}

// The one handler of a view's loads. The page that commits is the player page
// asked for when it has its address; anything else committed in its place (a
// newer address, a reload) is not.
void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  WebView& state = WebViewOf(view);
  if (event == WEBKIT_LOAD_STARTED) GiveNext(view, state.decisions.Started());
  // A movie's answer ends its load with nothing committed: its player page is still to come.
  if (event == WEBKIT_LOAD_FINISHED && state.decisions.Finished()) {
    SharedContext().aPageHasLoaded = true;
    workarounds::LetDraw(view);
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const ViewDecisions::Commit commit = state.decisions.Committed(uri ? uri : "");
  if (commit.drawLater) workarounds::LetDrawLater(view);
  if (state.owner) state.owner->Committed(view, commit.movie);
}

// A player that does not load says why, in the control and in one line of the log.
gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  GiveNext(view, WebViewOf(view).decisions.LoadBegan());
  if (LoadWasReplaced(error)) return FALSE;
  // A video or audio address is played by WebKit's own media page, which
  // takes the load over and says so as an error: it is the play itself.
  if (g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD)) return FALSE;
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
  GiveNext(view, WebViewOf(view).decisions.LoadBegan());
  std::fprintf(stderr, "telvoro: %s did not load: its certificate is not valid (flags 0x%x)\n",
               Printable(uri, 200).c_str(), static_cast<unsigned>(errors));
  ShowLoadFailure(view, failure::Kind::kInsecure, uri, CertificateProblem(errors).c_str());
  return TRUE;
}

GtkWidget* NewView(const Context& shared, GtkWidget* related) {
  GtkWidget* view;
  // A related view shares the other's web process, user content manager
  // (with the page script already in it), settings and website policies. A
  // movie or a page's video starts with its sound, as the user asked for it by
  // pressing Enter; WebKit's default would keep it silent until a click into
  // the page, which nobody is told to make. A page still pauses and mutes its own media.
  if (related) {
    auto* other = WEBKIT_WEB_VIEW(related);
    view = GTK_WIDGET(g_object_new(telvoro_web_view_get_type(), "related-view", other, "user-content-manager",
                                   webkit_web_view_get_user_content_manager(other), "settings",
                                   webkit_web_view_get_settings(other), "website-policies",
                                   webkit_web_view_get_website_policies(other), nullptr));
  } else {
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    view = GTK_WIDGET(g_object_new(telvoro_web_view_get_type(), "web-context", shared.context, "website-policies",
                                   policies, nullptr));
    g_object_unref(policies);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    if (shared.pageScript) webkit_user_content_manager_add_script(content, shared.pageScript);
    WatchMediaFailures(content);
  }
  TELVORO_WEB_VIEW(view)->self = new WebView(shared.aPageHasLoaded);
  return view;
}

}  // namespace

bool ShownInItsWindow(GtkWidget* widget) {
  for (; widget && !gtk_widget_is_toplevel(widget); widget = gtk_widget_get_parent(widget))
    if (!gtk_widget_get_visible(widget)) return false;
  return true;
}

WebView& WebViewOf(WebKitWebView* view) { return *TELVORO_WEB_VIEW(view)->self; }

WebView::~WebView() = default;

void LoadGivenAddress(WebKitWebView* view, const char* uri) {
  if (!uri) return;
  ViewDecisions& decisions = WebViewOf(view).decisions;
  switch (decisions.Given(uri, failure::RestrictedPort(uri))) {
    case ViewDecisions::Give::kWait:
      return;
    case ViewDecisions::Give::kRefuse:
      // WebKit would load nothing and say nothing.
      std::fprintf(stderr, "telvoro: %s did not load: its port is one that browsers never connect to\n",
                   Printable(uri, 200).c_str());
      ShowLoadFailure(view, failure::Kind::kRestrictedPort, uri, "");
      return;
    case ViewDecisions::Give::kLoad:
      break;
  }
  // A load that says nothing at all (a web process that never comes up) holds
  // no newer address back for long.
  const unsigned load = decisions.Starting();
  Later<WebKitWebView>(view, workarounds::kFirstLoadHoldMilliseconds, [load](WebKitWebView* alive) {
    GiveNext(alive, WebViewOf(alive).decisions.WaitOver(load));
  });
  webkit_web_view_load_uri(view, uri);
}

void ShowLoadFailure(WebKitWebView* view, failure::Kind kind, const char* uri, const char* detail, bool videoPage) {
  if (WebViewOf(view).decisions.FailureShown()) gtk_widget_queue_draw(GTK_WIDGET(view));
  // Shown as the failed address's own page, as WebKit's error page is: the
  // control's address stays the one it was given.
  const auto whose = videoPage ? failure::Whose::kVideoPage : failure::Whose::kPlayer;
  webkit_web_view_load_alternate_html(view, failure::Page(kind, uri, detail, whose).c_str(), uri, nullptr);
}

void ShowPlayerPage(WebKitWebView* view, const std::string& movie) {
  WebViewOf(view).decisions.AskedPlayerPage(movie);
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
  workarounds::HoldDrawing(WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), shared.pageScript);
  KeepPageInItsView(WEBKIT_WEB_VIEW(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), nullptr);
  ControlFullscreen(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace telvoro::shell
