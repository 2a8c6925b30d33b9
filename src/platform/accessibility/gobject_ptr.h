#pragma once

// Owners of what GLib hands out: a counted GObject reference and g_malloc'ed memory.

#include <glib-object.h>

#include <memory>

namespace wim_dax::accessibility {

template <typename T>
struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GFreeDeleter {
    void operator()(void* data) const { g_free(data); }
};

}  // namespace wim_dax::accessibility
