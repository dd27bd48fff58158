/* The second yardstick of bench/ruffle.sh: the least a GTK 3 program showing a
 * Flash movie with Ruffle in one WebKitGTK view can be. A window of the
 * player's size holding one view; Ruffle's files come from a directory through
 * a URI scheme of the same name as the player's, and the player page (a file)
 * is shown at the movie's own address, as the player shows it.
 *
 *   ruffle_reference ADDRESS                         (the address as it is)
 *   ruffle_reference ADDRESS RUFFLE_DIR PAGE_FILE    (the page at ADDRESS)
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static const char* ruffle_dir;

static void serve(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* name = webkit_uri_scheme_request_get_path(request);
  char* path = g_build_filename(ruffle_dir, name, NULL);
  GFile* file = g_file_new_for_path(path);
  GError* error = NULL;
  GFileInputStream* stream = g_file_read(file, NULL, &error);
  g_object_unref(file);
  g_free(path);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* type = g_str_has_suffix(name, ".wasm") ? "application/wasm" : "text/javascript";
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), -1);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 4) {
    g_printerr("usage: ruffle_reference ADDRESS [RUFFLE_DIR PAGE_FILE]\n");
    return 2;
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  /* Ruffle does not start under an engine language of "c". */
  const char* languages[] = {"zh-CN", NULL};
  webkit_web_context_set_preferred_languages(context, languages);
  gchar* page = NULL;
  if (argc == 4) {
    ruffle_dir = argv[2];
    if (!g_file_get_contents(argv[3], &page, NULL, NULL)) return 1;
    webkit_web_context_register_uri_scheme(context, "telvoro-ruffle", serve, NULL, NULL);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "telvoro-ruffle");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "telvoro-ruffle");
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Reference");
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 460);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  if (page)
    webkit_web_view_load_alternate_html(WEBKIT_WEB_VIEW(view), page, argv[1], argv[1]);
  else
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
