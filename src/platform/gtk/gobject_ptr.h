#pragma once

// Owning references to GLib objects: one reference, dropped in the destructor.

#include <glib-object.h>

#include <utility>

namespace wim_dax::gtk {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns.
    explicit GObjectPtr(T* object) : object_(object) {}
    static GObjectPtr ref(T* object) {
        return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (object_) {
            g_object_unref(object_);
            object_ = nullptr;
        }
    }

private:
    T* object_ = nullptr;
};

// Text that GLib allocated, freed with g_free.
class GText {
public:
    explicit GText(char* text) : text_(text) {}
    GText(const GText&) = delete;
    GText& operator=(const GText&) = delete;
    ~GText() { g_free(text_); }
    const char* get() const { return text_ ? text_ : ""; }

private:
    char* text_;
};

}  // namespace wim_dax::gtk
