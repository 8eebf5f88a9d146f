#pragma once

#include <glib-object.h>

#include <memory>

namespace fixdesk::window {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace fixdesk::window
