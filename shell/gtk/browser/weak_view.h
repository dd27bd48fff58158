#pragma once

#include <webkit2/webkit2.h>

namespace telvoro::shell {

// A view named for work that comes later, when it may be gone.
class WeakView {
 public:
  explicit WeakView(WebKitWebView* view) { g_weak_ref_init(&ref_, view); }
  ~WeakView() { g_weak_ref_clear(&ref_); }
  WeakView(const WeakView&) = delete;
  WeakView& operator=(const WeakView&) = delete;
  // The view with a reference of the caller's, or nothing when it is gone.
  WebKitWebView* Get() { return static_cast<WebKitWebView*>(g_weak_ref_get(&ref_)); }

 private:
  GWeakRef ref_;
};

}  // namespace telvoro::shell
