/* A drag source for the desktop tests: a small window whose whole area
 * drags the bytes of a file, as they are, offered as a uri-list or as text.
 *
 *   drag_source X Y uri-list|text FILE
 *
 * Puts itself at X, Y (root coordinates), says "ready" on stdout once shown,
 * "accepted" once a target has said it takes the drag (a drop before that
 * would not be made), and at the end of each drag "ended dropped" when the
 * target took the drop and "ended failed" when it did not.
 */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static gchar* payload;
static gsize payload_length;

static void OnGet(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data, guint info, guint time,
                  gpointer user) {
  (void)widget, (void)context, (void)info, (void)time, (void)user;
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, (const guchar*)payload, (gint)payload_length);
}

static void OnActionChanged(GdkDragContext* context, GdkDragAction action, gpointer user) {
  (void)context;
  int* said = user;
  if (action == 0 || *said) return;
  *said = 1;
  printf("accepted\n");
  fflush(stdout);
}

static void OnBegin(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)user;
  static int said;
  said = 0;
  g_signal_connect(context, "action-changed", G_CALLBACK(OnActionChanged), &said);
}

static void OnEnd(GtkWidget* widget, GdkDragContext* context, gpointer user) {
  (void)widget, (void)user;
  printf("ended %s\n", gdk_drag_drop_succeeded(context) ? "dropped" : "failed");
  fflush(stdout);
}

static gboolean OnMap(GtkWidget* widget, GdkEvent* event, gpointer user) {
  (void)widget, (void)event, (void)user;
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 5) {
    fprintf(stderr, "usage: drag_source X Y uri-list|text FILE\n");
    return 2;
  }
  if (!g_file_get_contents(argv[4], &payload, &payload_length, NULL)) return 1;
  static GtkTargetEntry uris[] = {{"text/uri-list", 0, 0}};
  static GtkTargetEntry texts[] = {{"UTF8_STRING", 0, 0}, {"text/plain;charset=utf-8", 0, 1}, {"text/plain", 0, 2}};
  const int as_text = strcmp(argv[3], "text") == 0;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[1]), atoi(argv[2]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, as_text ? texts : uris, as_text ? 3 : 1,
                      (GdkDragAction)(GDK_ACTION_COPY | GDK_ACTION_LINK));
  g_signal_connect(area, "drag-data-get", G_CALLBACK(OnGet), NULL);
  g_signal_connect(area, "drag-begin", G_CALLBACK(OnBegin), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(OnEnd), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMap), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
