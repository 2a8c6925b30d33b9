#pragma once

// Signature routines made from a handler's C++ types: std::expected<T, std::string> is a result
// with a text error (std::expected<void, std::string> answers null), a plain T cannot fail, and
// void returns nothing. Parameters that receive services are not part of the signature.

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "bindings/table_store.h"

namespace wim_dax::app::ui_catalogue {

// A machine-size count ("size"): std::size_t is std::uint64_t here, so a signature marks it.
struct Size {};

template <typename T>
std::string signature_shape() {
    if constexpr (std::is_same_v<T, Size>) {
        return "size";
    } else {
        return bindings::shape_of<T>(bindings::FieldInfo{});
    }
}

template <typename T>
inline constexpr bool kIsExpected = false;
template <typename T>
inline constexpr bool kIsExpected<std::expected<T, std::string>> = true;

// The result in the rows' notation: "T or error string", "none or error string", a bare shape,
// or empty for nothing.
template <typename R>
std::string result_notation() {
    if constexpr (std::is_void_v<R>) {
        return {};
    } else if constexpr (kIsExpected<R>) {
        using Value = typename R::value_type;
        if constexpr (std::is_void_v<Value>) {
            return "none or error string";
        } else {
            return signature_shape<Value>() + " or error string";
        }
    } else {
        return signature_shape<R>();
    }
}

template <typename Signature>
struct CommandSignature;

template <typename R, typename... Args>
struct CommandSignature<R(Args...)> {
    static constexpr std::size_t kArity = sizeof...(Args);

    // The argument shapes in declaration order.
    static std::vector<std::string> argument_shapes() {
        return {signature_shape<std::remove_cvref_t<Args>>()...};
    }

    static std::string result() { return result_notation<R>(); }

    // "key: shape; key: shape" over these argument keys.
    template <std::size_t N>
    static std::string arguments(const std::array<std::string_view, N>& keys) {
        static_assert(N == kArity, "one argument key per described parameter");
        return arguments_over(keys);
    }

    // The same over keys counted at run time, as a row gives them; the count must match.
    static std::string arguments_over(std::span<const std::string_view> keys) {
        const auto shapes = argument_shapes();
        std::string text;
        for (std::size_t i = 0; i < keys.size() && i < shapes.size(); ++i) {
            text += (i == 0 ? "" : "; ") + std::string(keys[i]) + ": " + shapes[i];
        }
        return text;
    }
};

// A command described through its signature routine: name, keys, docs and mode from the
// catalogue, the shapes from the routine.
template <typename Signature, std::size_t N>
std::expected<bindings::CommandDescription, std::string> describe_signature(
    std::string_view name, const std::array<std::string_view, N>& keys, std::string_view docs,
    command_frame::router::CommandMode mode, bindings::TypeRegistry& registry,
    const bindings::NamedTypes& named) {
    const auto arguments = Signature::arguments(keys);
    const auto result = Signature::result();
    return describe_command(command_frame::router::CommandRow{name, mode, arguments, result, docs},
                            registry, named);
}

// The signature of a handler whose first parameter receives its services.
template <typename Services, typename R, typename... Args>
CommandSignature<R(Args...)> handler_signature(R (*)(const Services&, Args...)) {
    return {};
}

}  // namespace wim_dax::app::ui_catalogue
