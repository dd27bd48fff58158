#include "shell/gtk/browser/ruffle_scheme.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/browser/navigation_rules.h"
#include "shell/browser/ruffle_files.h"
#include "shell/browser/scheme_limits.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/browser/web_view_state.h"

namespace telvoro::shell {

namespace {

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

GInputStream* OpenRuffleFile(const std::string& directory, const std::string& name, gint64* size,
                             GError** error) {
  const std::string path = directory + "/" + name;
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, error);
  g_object_unref(file);
  if (!stream) return nullptr;
  if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
    *size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  return G_INPUT_STREAM(stream);
}

void Finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& name) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const std::string contentType(ruffle::ContentType(name));
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Pages of any origin load Ruffle's scripts and fetch its WebAssembly: the
  // page that asks is allowed, by name. The headers replace all others, the
  // content type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = asked ? soup_message_headers_get_one(asked, "Origin") : nullptr;
  if (const std::optional<std::string> allowed =
          ruffle::AllowedOrigin(origin ? std::optional<std::string_view>(origin) : std::nullopt)) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", allowed->c_str());
    soup_message_headers_append(headers, "Vary", "Origin");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// What the view that asks has taken (scheme_limits.h), made with its first
// request; its page starts afresh with each page it commits.
std::shared_ptr<ruffle::SchemeShare> ShareOf(WebKitWebView* view) {
  std::shared_ptr<ruffle::SchemeShare>& share = WebViewOf(view).schemeShare;
  if (share) return share;
  share = std::make_shared<ruffle::SchemeShare>();
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) ShareOf(v)->NewPage();
                   }),
                   nullptr);
  return share;
}

// Whether the stream may go to the view now; when it does, its end is told to
// the view's share once WebKit lets go of it.
bool MayStream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const std::string& name) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view) return true;
  std::shared_ptr<ruffle::SchemeShare> share = ShareOf(view);
  if (!share->StartStream(name, size)) return false;
  struct Streaming {
    std::shared_ptr<ruffle::SchemeShare> share;
    std::string name;
  };
  g_object_weak_ref(G_OBJECT(stream),
                    [](gpointer data, GObject*) {
                      auto* streaming = static_cast<Streaming*>(data);
                      streaming->share->StreamEnded(streaming->name);
                      delete streaming;
                    },
                    new Streaming{std::move(share), name});
  return true;
}

// A document that asks for Ruffle itself, once the view's page has started
// enough of them, gets nothing: its Flash shows as nothing.
bool MayStartRuffle(WebKitURISchemeRequest* request, const std::string& name) {
  if (name != "ruffle.js") return true;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return !view || ShareOf(view)->StartRuffle();
}

// A file of Ruffle that a page needs (its script, chunks and WebAssembly;
// not its package metadata, maps or licences), or one of the player page's scripts
// compiled into the program; nothing else, and nothing asked for with a query.
void Serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* directory = static_cast<const std::string*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  gint64 size = -1;
  if (ruffle::HasQuery(uri)) {
    // Refused below.
  } else if (const std::optional<std::string> asset = ruffle::RequestedPageFile(uri)) {
    if (GInputStream* stream = OpenServedAsset(*asset, &size)) return Finish(request, stream, size, *asset);
  } else if (const std::optional<std::string> name = ruffle::RequestedFile(uri);
             name && navigation::RuffleFileType(*name)) {
    if (!MayStartRuffle(request, *name))
      return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "enough Ruffle players on this page");
    GError* error = nullptr;
    GInputStream* stream = OpenRuffleFile(*directory, *name, &size, &error);
    if (!stream) {
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    if (!MayStream(request, stream, size, *name)) {
      g_object_unref(stream);
      return FinishWithError(request, G_IO_ERROR, G_IO_ERROR_BUSY, "this file is already on its way to the page");
    }
    return Finish(request, stream, size, *name);
  }
  FinishWithError(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such Ruffle file");
}

}  // namespace

WebKitUserScript* SetUpRuffleScheme(WebKitWebContext* context) {
  const std::vector<std::string> searchPath = ruffle::SearchPath();
  const std::optional<std::string> directory = ruffle::FindDirectory(searchPath);
  if (!directory) {
    std::fprintf(stderr, "telvoro: Flash players load without Ruffle: no ruffle.js in %s\n",
                 JoinSearchPath(searchPath).c_str());
    return nullptr;
  }
  // Lives as long as the program.
  webkit_web_context_register_uri_scheme(context, ruffle::kScheme, Serve, new std::string(*directory), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: https pages may load it without a mixed-content block. CORS: the
  // WebAssembly fetch from a page's own origin is allowed, as the answer says.
  webkit_security_manager_register_uri_scheme_as_secure(security, ruffle::kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, ruffle::kScheme);
  return webkit_user_script_new(ruffle::PageScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

}  // namespace telvoro::shell
