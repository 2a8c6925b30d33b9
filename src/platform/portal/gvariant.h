#pragma once

// Owned GVariant values and the `a{sv}` option dictionaries the desktop portal takes.

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wim_dax::platform::portal {

// One reference to a GVariant; a floating value is sunk when taken.
class Variant {
public:
    Variant() = default;
    explicit Variant(GVariant* value) : value_(value ? g_variant_ref_sink(value) : nullptr) {}
    Variant(Variant&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }
    Variant(const Variant& other) : value_(other.value_ ? g_variant_ref(other.value_) : nullptr) {}
    Variant& operator=(const Variant& other) {
        if (this != &other) {
            reset();
            value_ = other.value_ ? g_variant_ref(other.value_) : nullptr;
        }
        return *this;
    }
    ~Variant() { reset(); }

    GVariant* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    void reset() {
        if (value_) {
            g_variant_unref(value_);
            value_ = nullptr;
        }
    }
    GVariant* value_ = nullptr;
};

// Builds an `a{sv}` dictionary; `end` may be called once.
class Options {
public:
    Options() { g_variant_builder_init(&builder_, G_VARIANT_TYPE_VARDICT); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() {
        if (!ended_) {
            g_variant_builder_clear(&builder_);
        }
    }

    // Takes a floating `value`.
    Options& add(std::string_view key, GVariant* value) {
        g_variant_builder_add(&builder_, "{sv}", std::string(key).c_str(), value);
        return *this;
    }
    GVariant* end() {
        ended_ = true;
        return g_variant_builder_end(&builder_);
    }

private:
    GVariantBuilder builder_;
    bool ended_ = false;
};

// The text under `key` of an `a{sv}` dictionary ("s" or "o"); none when absent or of another type.
inline std::optional<std::string> lookup_text(GVariant* dictionary, const char* key) {
    const char* text = nullptr;
    if (dictionary && (g_variant_lookup(dictionary, key, "&s", &text) ||
                       g_variant_lookup(dictionary, key, "&o", &text))) {
        return std::string(text);
    }
    return std::nullopt;
}

}  // namespace wim_dax::platform::portal
