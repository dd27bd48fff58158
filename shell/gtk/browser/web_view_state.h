#pragma once
// A view of ours and all the program keeps about it, for the browser
// library's own files: the view is a WebKitWebView subclass, TelvoroWebView,
// whose one field is its WebView. Made with the view, gone with it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/browser/view_decisions.h"

namespace telvoro::shell {

namespace ruffle {
class SchemeShare;  // shell/browser/scheme_limits.h
}

// What a view asks of the browser control that holds it (browser_control.cpp).
class ViewOwner {
 public:
  virtual ~ViewOwner() = default;
  // A movie answered in the view: true when a player page kept aside plays it.
  virtual bool PlayInKeptPage(WebKitWebView* view, const std::string& movie) = 0;
  // The view committed a page: the movie of its player page when it is the
  // player page asked for, empty for anything else.
  virtual void Committed(WebKitWebView* view, const std::string& movie) = 0;
  virtual void Terminated(WebKitWebView* view) = 0;
  // The view's main answer was neither shown nor saved: it keeps what it showed.
  virtual void Settled(WebKitWebView* view) = 0;
  // Whether the view holds the control's newest address.
  virtual bool IsFront(WebKitWebView* view) const = 0;
  // A player page kept aside, or an emptied view: nobody sees it.
  virtual bool OutOfSight(WebKitWebView* view) const = 0;
  // The address the program last gave the control (not one its page went on to).
  virtual std::string GivenAddress() const = 0;
};

// A page's full screen (fullscreen.cpp).
struct FullscreenState {
  bool gesture = false;  // a press of the user's in the view since the last full screen
  bool active = false;
  GtkWidget* toplevel = nullptr;
  gulong escHandler = 0;
  GtkWidget* hint = nullptr;
  guint hintTimer = 0;
  FullscreenState() = default;
  FullscreenState(const FullscreenState&) = delete;
  FullscreenState& operator=(const FullscreenState&) = delete;
  ~FullscreenState();
};

class WebView {
 public:
  explicit WebView(bool drawn) : decisions(drawn) {}
  ViewOwner* owner = nullptr;  // the control holding it; none for a view of its own or once the control is gone
  ViewDecisions decisions;
  FullscreenState fullscreen;
  // What the view has taken of our scheme (ruffle_scheme.cpp), shared with
  // the streams still open, which may end after the view.
  std::shared_ptr<ruffle::SchemeShare> schemeShare;
  ~WebView();
};

// The WebView of a view that CreateBrowserView made.
WebView& WebViewOf(WebKitWebView* view);

}  // namespace telvoro::shell
