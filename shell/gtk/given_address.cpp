/*
 * Stores the address last given to a control as a string copy on the control's object data, and
 * reads it back for a view through its parent widget.
 */
#include "shell/gtk/given_address.h"

namespace telvoro::shell {

namespace {
constexpr char kGivenAddress[] = "telvoro-given-address";
}  // namespace

void RememberGivenAddress(GtkWidget* control, const char* uri) {
  // Setting the key again frees the previous copy; a null uri is stored as empty.
  g_object_set_data_full(G_OBJECT(control), kGivenAddress, g_strdup(uri ? uri : ""), g_free);
}

std::string GivenAddress(GtkWidget* view) {
  // A control's views sit right inside it.
  GtkWidget* control = gtk_widget_get_parent(view);
  const auto* given = control ? static_cast<const char*>(g_object_get_data(G_OBJECT(control), kGivenAddress)) : nullptr;
  return given ? given : "";
}

}  // namespace telvoro::shell
