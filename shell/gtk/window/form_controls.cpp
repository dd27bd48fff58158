// A window's controls: each form row becomes a clip box (a fixed box) in its
// container, holding the GTK widget of its kind. The box, not the widget, is
// what the program moves, shows and hides; the widget only fills it.

#include "shell/gtk/window/form_controls.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "shell/gtk/window/browser_load_order.h"
#include "shell/data/data_dirs.h"
#include "shell/gtk/layout/fixed_box.h"
#include "shell/gtk/window/window_drops.h"
#include "shell/gtk/browser/page_assets.h"
#include "shell/gtk/window/virtual_keys.h"

namespace telvoro::shell {
namespace {

// Each 0–255 channel is scaled to 0.0–1.0 and alpha is always opaque; for example, red 255 becomes
// 1.0 and 128 becomes about 0.502.
GdkRGBA ToRgba(const Colour& c) { return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, 1.0}; }

void AddCss(GtkWidget* widget, const std::string& css) {
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  // One above the application priority, so a control's own colour and font outrank the screen-wide
  // toolkit.css that InstallControlStyle adds at the plain application priority. The style context
  // keeps the provider alive after this function drops its own reference.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(provider);
}


// --- events ---

gboolean StartMove(WindowRecord* w, GdkEventButton* event) {
  // Only a single press of the first button can start a move. Other buttons and double presses are
  // swallowed as well, so they go no further.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
  // The window moves only when its form allows moving by the background and its window list
  // reports it enabled.
  if (!w->form.moveByBackground || !w->list->Enabled(w)) return TRUE;
  gtk_window_begin_move_drag(GTK_WINDOW(w->window), static_cast<int>(event->button), static_cast<int>(event->x_root),
                             static_cast<int>(event->y_root), event->time);
  return TRUE;
}

// Every path returns TRUE, so a press never travels on from a box to the box or client that
// contains it.
gboolean OnBoxPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  // Presses that the control itself did not take end here; on the window's
  // background, a label, a group box or a picture box they drag the window.
  auto* c = static_cast<ControlRecord*>(data);
  const ControlKind kind = c->form.kind;
  // These kinds have no press handling of their own, so their area counts as window background. An
  // edit box or button that leaves a press unhandled still swallows it.
  const bool background = kind == ControlKind::Label || kind == ControlKind::TransparentLabel ||
                          kind == ControlKind::GroupBox || kind == ControlKind::PictureBox;
  if (background) return StartMove(c->window, event);
  return TRUE;
}

// Presses that land on the client area outside any control box.
gboolean OnClientPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  return StartMove(static_cast<WindowRecord*>(data), event);
}

void OnClicked(GtkButton*, gpointer data) {
  auto* c = static_cast<ControlRecord*>(data);
  // While a handler's work runs, clicks dispatch nothing. A button with no clicked handler does
  // nothing either.
  if (c->window->list->Busy()) return;
  auto it = c->window->handlers.clicked.find(c->form.name);
  if (it != c->window->handlers.clicked.end()) c->window->list->Dispatch(it->second);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* c = static_cast<ControlRecord*>(data);
  // Returning TRUE while busy keeps the key from the entry as well as from the handler.
  if (c->window->list->Busy()) return TRUE;
  auto it = c->window->handlers.keyPressed.find(c->form.name);
  if (it == c->window->handlers.keyPressed.end()) return FALSE;
  const int key = VirtualKeyOf(event->keyval), modifiers = ModifiersOf(event->state);
  // The lambda holds a copy of the handler and the translated key and modifiers, so it does not
  // depend on the GDK event once this returns.
  std::function<void()> call = [handler = it->second, key, modifiers] { handler(key, modifiers); };
  c->window->list->Dispatch(call);
  return FALSE;  // the box goes on to handle the key as usual
}

// --- building ---

GtkWidget* NewPicture(const ControlForm& f) {
  // An empty path gives no picture. A relative path is looked up among the data files, and a
  // lookup that finds nothing prints a message and leaves the picture box without an inner widget.
  if (f.picturePath.empty()) return nullptr;
  std::string path = f.picturePath;
  if (path.front() != '/') path = FindDataFile(path);
  if (path.empty()) {
    std::fprintf(stderr, "telvoro: picture %s not found\n", f.picturePath.c_str());
    return nullptr;
  }
  return gtk_image_new_from_file(path.c_str());
}

void SetBackground(ControlRecord& c) {
  if (!c.form.background) return;
  const GdkRGBA colour = ToRgba(*c.form.background);
  FixedBoxSetBackground(c.box, &colour);
}

// The widget inside the control's box, by its kind; none for a group box.
void BuildInner(WindowRecord* w, ControlRecord& c) {
  const ControlForm& f = c.form;
  switch (f.kind) {
    case ControlKind::EditBox: {
      c.inner = gtk_entry_new();
      // A natural width of one character lets the size from the form decide the entry's width
      // instead of the text.
      gtk_entry_set_width_chars(GTK_ENTRY(c.inner), 1);
      gtk_entry_set_has_frame(GTK_ENTRY(c.inner), f.sunkenEdge);
      gtk_entry_set_text(GTK_ENTRY(c.inner), f.text.ToUtf8().c_str());
      g_signal_connect(c.inner, "key-press-event", G_CALLBACK(OnKey), &c);
      break;
    }
    case ControlKind::Label:
    case ControlKind::TransparentLabel: {
      c.inner = gtk_label_new(f.text.ToUtf8().c_str());
      // Centre alignment centres the text horizontally and centres wrapped lines. Any other
      // alignment is left. Vertically the text is always centred.
      gtk_label_set_xalign(GTK_LABEL(c.inner), f.alignment == Alignment::Centre ? 0.5f : 0.0f);
      gtk_label_set_yalign(GTK_LABEL(c.inner), 0.5f);
      gtk_label_set_justify(GTK_LABEL(c.inner),
                            f.alignment == Alignment::Centre ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
      // Only a plain label paints its form background; a transparent label lets its container show
      // through.
      if (f.kind == ControlKind::Label) SetBackground(c);
      break;
    }
    case ControlKind::PushButton:
      c.inner = gtk_button_new_with_label(f.text.ToUtf8().c_str());
      g_signal_connect(c.inner, "clicked", G_CALLBACK(OnClicked), &c);
      break;
    case ControlKind::GroupBox:
      SetBackground(c);
      // A group box has no inner widget; its box draws the frame and background itself.
      FixedBoxSetGroupFrame(c.box, true);
      break;
    case ControlKind::PictureBox:
      c.inner = NewPicture(f);
      break;
    case ControlKind::WebBrowser:
      // A hidden control without an address gets its view when it is first
      // used: a view takes a while to make, and the window can come up first.
      if (!f.visible && f.text.empty()) break;
      // The browser controls of one window share one web process.
      c.inner = NewBrowserControl(w);
      // The address is only queued here and is loaded after the window is shown.
      if (!f.text.empty()) QueueFormAddress(w, c);
      break;
  }
}

// The form's colour and font for the inner widget.
void StyleInner(ControlRecord& c) {
  const ControlForm& f = c.form;
  std::string css;
  // For example, foreground (255,0,0) with font face Sans, 12 px, bold gives `* {color:
  // rgb(255,0,0);font-family: "Sans";font-size: 12px;font-weight: bold;}`. With no colour or font,
  // no provider is added.
  if (f.foreground) {
    css += "color: rgb(" + std::to_string(f.foreground->red) + "," + std::to_string(f.foreground->green) + "," +
           std::to_string(f.foreground->blue) + ");";
  }
  if (f.font) {
    if (!f.font->face.empty()) css += "font-family: \"" + f.font->face + "\";";
    if (f.font->pixelHeight > 0) css += "font-size: " + std::to_string(f.font->pixelHeight) + "px;";
    if (f.font->bold) css += "font-weight: bold;";
  }
  if (!css.empty()) AddCss(c.inner, "* {" + css + "}");
}

void BuildControl(WindowRecord* w, ControlRecord& c) {
  const ControlForm& f = c.form;
  // The box must exist before BuildInner, because SetBackground and FixedBoxSetGroupFrame act on
  // c.box.
  c.box = FixedBoxNew();
  BuildInner(w, c);
  if (c.inner) {
    StyleInner(c);
    gtk_widget_show(c.inner);
  }
  g_signal_connect(c.box, "button-press-event", G_CALLBACK(OnBoxPress), &c);
  c.window = w;
  c.left = f.left;
  c.top = f.top;
  // A negative width or height from the form becomes 0.
  c.width = std::max(f.width, 0);
  c.height = std::max(f.height, 0);
}

void PlaceInner(ControlRecord& c) {
  if (!c.inner) return;
  if (c.form.kind == ControlKind::PictureBox) {
    // At natural size from the top-left corner, below the box's own controls.
    GtkRequisition natural;
    gtk_widget_get_preferred_size(c.inner, nullptr, &natural);
    FixedBoxPut(c.box, c.inner, 0, 0, natural.width, natural.height);
  } else {
    FixedBoxPut(c.box, c.inner, 0, 0, c.width, c.height);
  }
}

}  // namespace

void InstallControlStyle() {
  // toolkit.css: controls take the sizes of their forms, not the theme's.
  const std::string_view style = PageAsset("toolkit.css");
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, style.data(), static_cast<gssize>(style.size()), nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// This works in three passes. All records and boxes are made first, because a control's container
// may come later in the form than the control itself.
void BuildControls(WindowRecord* w) {
  g_signal_connect(w->client, "button-press-event", G_CALLBACK(OnClientPress), w);
  const WindowForm& form = w->form;
  for (const ControlForm& f : form.controls) {
    ControlRecord& c = w->controls[f.name];
    c.form = f;
    BuildControl(w, c);
  }
  // In form order, each into its container: the earlier lies above.
  for (const ControlForm& f : form.controls) {
    ControlRecord& c = w->controls[f.name];
    auto container = w->controls.find(f.container);
    // A control with no container, or with a container name that matches no control, goes straight
    // into the client area.
    c.container = f.container.empty() || container == w->controls.end() ? w->client : container->second.box;
    FixedBoxPut(c.container, c.box, c.left, c.top, c.width, c.height);
  }
  // Inner widgets are placed only after every box is in its container. Each box then takes its
  // form's visibility.
  for (auto& [name, c] : w->controls) {
    PlaceInner(c);
    gtk_widget_set_visible(c.box, c.form.visible);
  }
  gtk_widget_show(w->client);
  // The first edit box in form order takes the keyboard focus.
  for (const ControlForm& f : form.controls)
    if (f.kind == ControlKind::EditBox) {
      gtk_window_set_focus(GTK_WINDOW(w->window), w->controls[f.name].inner);
      break;
    }
}

void MoveControl(ControlRecord& c) {
  FixedBoxMove(c.container, c.box, c.left, c.top, c.width, c.height);
  // A picture keeps its natural size, so only the other kinds' inner widgets are resized with the
  // box.
  if (c.inner && c.form.kind != ControlKind::PictureBox) FixedBoxMove(c.box, c.inner, 0, 0, c.width, c.height);
}

void ShowControl(ControlRecord& c, bool shown) {
  // Showing a browser control makes its view if BuildInner skipped it because the control was
  // hidden and had no address.
  if (shown) EnsureBrowser(c);
  gtk_widget_set_visible(c.box, shown);
}

// The walk climbs the container chain and stops at a control whose container name matches no
// control. The control counts as visible only if every box on the way is visible and the toplevel
// is too.
bool ControlVisible(const ControlRecord& c) {
  const WindowRecord* w = c.window;
  for (const ControlRecord* at = &c; at;) {
    if (!gtk_widget_get_visible(at->box)) return false;
    auto up = w->controls.find(at->form.container);
    at = up == w->controls.end() ? nullptr : &up->second;
  }
  return gtk_widget_get_visible(w->window);
}

void EnsureBrowser(ControlRecord& c) {
  // For other kinds, or when a view already exists, nothing happens, so repeated calls are
  // harmless.
  if (c.form.kind != ControlKind::WebBrowser || c.inner) return;
  c.inner = NewBrowserControl(c.window);
  PassDropsToWindow(c);
  gtk_widget_show(c.inner);
  FixedBoxPut(c.box, c.inner, 0, 0, c.width, c.height);
}

Text ReadControlText(const ControlRecord& c) {
  // Controls without an inner widget read as empty text: a group box, a missing picture, or a
  // browser not yet made. Picture and browser kinds read as empty text even when they have a
  // widget.
  if (!c.inner) return {};
  switch (c.form.kind) {
    case ControlKind::EditBox: return Text::FromUtf8(gtk_entry_get_text(GTK_ENTRY(c.inner)));
    case ControlKind::Label:
    case ControlKind::TransparentLabel: return Text::FromUtf8(gtk_label_get_text(GTK_LABEL(c.inner)));
    case ControlKind::PushButton: return Text::FromUtf8(gtk_button_get_label(GTK_BUTTON(c.inner)));
    default: return {};
  }
}

// Writing to a kind without text, or to a control with no inner widget, does nothing.
void WriteControlText(ControlRecord& c, const Text& text) {
  if (!c.inner) return;
  const std::string utf8 = text.ToUtf8();
  switch (c.form.kind) {
    case ControlKind::EditBox: gtk_entry_set_text(GTK_ENTRY(c.inner), utf8.c_str()); break;
    case ControlKind::Label:
    case ControlKind::TransparentLabel: gtk_label_set_text(GTK_LABEL(c.inner), utf8.c_str()); break;
    case ControlKind::PushButton: gtk_button_set_label(GTK_BUTTON(c.inner), utf8.c_str()); break;
    default: break;
  }
}

}  // namespace telvoro::shell
