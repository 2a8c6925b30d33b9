#pragma once

// The JSON writer made from the tables: every key in declaration order, nulls written, the
// fields read but never written left out, 32-bit floats in their shortest form, integers
// exact, non-finite numbers as null. The stored form sorts the members of every record by key
// and widens 32-bit floats. Include only where a type's writers are instantiated.

#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "bindings/json/json_sinks.h"
#include "bindings/record_traits.h"
#include "platform/text/utf8.h"

namespace wim_dax::bindings {

// Set when a value cannot be written; the first failure wins.
struct WriteStatus {
    std::optional<std::string> error;
};

namespace json_write {

template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const T& value);

template <typename W>
void write_path(W& w, WriteStatus& status, const std::filesystem::path& value) {
    const std::string& text = value.native();
    if (!text::is_valid_utf8(text)) {
        if (!status.error) {
            status.error = "path contains invalid UTF-8 characters";
        }
        w.null();
        return;
    }
    w.string(text);
}

template <typename W, BoundaryRecord T>
void write_record(W& w, WriteStatus& status, const T& record) {
    const auto write_member = [&](const FieldInfo& info, const auto& member) {
        if (!info.written) {
            return;
        }
        w.key(info.key);
        write_value(w, status, member);
    };
    w.begin_object();
    if (w.sorted_members()) {
        for (const std::size_t index : sorted_field_order<T>()) {
            with_field<T>(record, index, write_member);
        }
    } else {
        RecordTraits<T>::fields(record, write_member);
    }
    w.end_object();
}

template <typename W, typename T>
void write_value(W& w, WriteStatus& status, const T& value) {
    if constexpr (requires { OwnWriter<T>::write(w, status, value); }) {
        OwnWriter<T>::write(w, status, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        write_path(w, status, value);
    } else if constexpr (std::is_same_v<T, float>) {
        w.f32(value);
    } else if constexpr (std::is_same_v<T, double>) {
        w.f64(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.signed_number(value);
    } else if constexpr (std::is_integral_v<T>) {
        w.unsigned_number(value);
    } else if constexpr (BoundaryEnum<T>) {
        w.string(EnumNames<T>::names[static_cast<std::size_t>(value)]);
    } else if constexpr (kIsOptional<T>) {
        if (!value) {
            w.null();
            return;
        }
        write_value(w, status, *value);
    } else if constexpr (kIsList<T>) {
        w.begin_array();
        for (const auto& element : value) {
            write_value(w, status, element);
        }
        w.end_array();
    } else if constexpr (kIsMap<T>) {
        w.begin_object();
        for (const auto& [key, element] : value) {
            w.key(key);
            write_value(w, status, element);
        }
        w.end_object();
    } else {
        static_assert(BoundaryRecord<T>, "a boundary value of a type without a table");
        write_record(w, status, value);
    }
}

// The value written by W, or the first error met.
template <typename W, typename T>
auto write_all(W writer, const T& value)
    -> std::expected<decltype(std::declval<W&>().take()), std::string> {
    WriteStatus status;
    write_value(writer, status, value);
    if (status.error) {
        return std::unexpected(*status.error);
    }
    return writer.take();
}

}  // namespace json_write

// JSON text, compact unless `layout` says otherwise. Fails only for a path that is not valid UTF-8.
template <typename T>
std::expected<std::string, std::string> write_json_text(const T& value,
                                                        JsonForm form = JsonForm::Declared,
                                                        JsonLayout layout = JsonLayout::Compact) {
    return json_write::write_all(TextSink(form, layout), value);
}

// A value in declaration order, as command answers carry it.
template <typename T>
std::expected<nlohmann::ordered_json, std::string> write_json_value(const T& value) {
    return json_write::write_all(OrderedValueSink{}, value);
}

// A value in the stored form; its objects sort their members themselves.
template <typename T>
std::expected<nlohmann::json, std::string> write_stored_value(const T& value) {
    return json_write::write_all(StoredValueSink{}, value);
}

}  // namespace wim_dax::bindings
