#pragma once
// Work for later (a bound, the next idle turn) that belongs to an object and
// is dropped when the object is gone by then: the work never sees a freed
// object, and nobody hand-rolls a struct that the callback must delete.

#include <glib-object.h>

#include <functional>
#include <utility>

namespace telvoro::shell {

// Runs work(object) after milliseconds (0: once the main loop is idle), unless
// the object has been finalized meanwhile. Returns the source's id.
template <typename Object>
guint Later(Object* object, guint milliseconds, std::function<void(Object*)> work) {
  struct Pending {
    GWeakRef object;
    std::function<void(Object*)> work;
  };
  auto* pending = new Pending{{}, std::move(work)};
  g_weak_ref_init(&pending->object, object);
  auto run = [](gpointer data) -> gboolean {
    auto* p = static_cast<Pending*>(data);
    if (gpointer alive = g_weak_ref_get(&p->object)) {
      p->work(static_cast<Object*>(alive));
      g_object_unref(alive);
    }
    return G_SOURCE_REMOVE;
  };
  auto drop = [](gpointer data) {
    auto* p = static_cast<Pending*>(data);
    g_weak_ref_clear(&p->object);
    delete p;
  };
  return milliseconds ? g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run, pending, drop)
                      : g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run, pending, drop);
}

}  // namespace telvoro::shell
