#pragma once
// Work for later (a bound, the next idle turn) that belongs to an object and
// is dropped when the object is gone by then: the work never sees a freed
// object, and nobody hand-rolls a struct that the callback must delete.

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace telvoro::shell {

// Runs work after milliseconds (0: once the main loop is idle, at priority).
// For work that belongs to no object: it finds what it needs again itself.
inline guint Later(guint milliseconds, std::function<void()> work, gint priority = G_PRIORITY_DEFAULT_IDLE) {
  auto* pending = new std::function<void()>(std::move(work));
  auto run = [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  };
  auto drop = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
  return milliseconds ? g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run, pending, drop)
                      : g_idle_add_full(priority, run, pending, drop);
}

// Runs work(object) after milliseconds (0: once the main loop is idle), unless
// the object has been finalized meanwhile. Returns the source's id.
template <typename Object>
guint Later(Object* object, guint milliseconds, std::function<void(Object*)> work) {
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, object);
  // The reference goes with the work, whether it ran or its source was removed.
  std::shared_ptr<GWeakRef> ref(weak, [](GWeakRef* r) {
    g_weak_ref_clear(r);
    delete r;
  });
  return Later(milliseconds, [ref, work = std::move(work)] {
    if (gpointer alive = g_weak_ref_get(ref.get())) {
      work(static_cast<Object*>(alive));
      g_object_unref(alive);
    }
  });
}

}  // namespace telvoro::shell
