/*
 * Turns JSON from a JsonSource into C++ values by choosing a reader for each type at compile time.
 * read_json enters through read_value, which sends optionals, lists, maps and records to their own
 * templates; these call read_value again for what they hold. Records match keys against
 * field_infos and reach the member through field_slots, a table built once per record type. All of
 * them share the source and its position, so a value must be taken or skipped before the next key
 * or element is asked for. Errors travel back as a Done, tested at each step.
 */
#pragma once

// The strict reader made from the boundary tables, over either a parsed value or JSON text. A
// missing key is an error only for a required field; a duplicate key, a value of the wrong
// kind or an unknown variant ends the read with its message. Records are also read from an
// array holding their fields in declaration order. Include only where a type's readers are
// instantiated.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/record_traits.h"
#include "platform/json/json_source.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::bindings {

namespace json_read {

using Done = json::ReadResult<void>;
using json::JsonSource;

// Stands in where a value has no field of its own: list elements, map values and the outermost
// value. A number_name set on a list field therefore does not reach the numbers in the list.
inline constexpr FieldInfo kElement{};

Done read_bool(JsonSource& source, bool& out);
Done read_string(JsonSource& source, std::string& out);
Done read_path(JsonSource& source, std::filesystem::path& out);
Done read_float(JsonSource& source, std::string_view expected, json::JsonNumber& out);
// An integer within [min, max], `expected` naming the type in messages.
Done read_integer(JsonSource& source, std::int64_t min, std::uint64_t max,
                  std::string_view expected, json::JsonNumber& out);
Done duplicate_field(JsonSource& source, std::string_view key);
Done missing_field(JsonSource& source, std::string_view key);
Done short_array(JsonSource& source, std::size_t length, std::string_view record,
                 std::size_t count);
Done not_a_record(JsonSource& source, std::string_view record);

// The type name shown in messages when a field gives no number_name. Types not tested for fall
// through to "i32".
template <typename Int>
constexpr std::string_view width_name() {
    if constexpr (std::is_same_v<Int, std::uint8_t>) {
        return "u8";
    } else if constexpr (std::is_same_v<Int, std::uint16_t>) {
        return "u16";
    } else if constexpr (std::is_same_v<Int, std::uint32_t>) {
        return "u32";
    } else if constexpr (std::is_same_v<Int, std::uint64_t>) {
        return "u64";
    } else if constexpr (std::is_same_v<Int, std::int64_t>) {
        return "i64";
    } else {
        return "i32";
    }
}

template <typename T>
Done read_value(JsonSource& source, T& out, const FieldInfo& info);

// Reads through the widest integer types and narrows afterwards. The limits of Int go into
// read_integer, so the casts below cannot lose digits once the read has succeeded.
template <typename Int>
Done read_int(JsonSource& source, Int& out, const FieldInfo& info) {
    using Limits = std::numeric_limits<Int>;
    json::JsonNumber number;
    const std::string_view expected =
        info.number_name.empty() ? width_name<Int>() : info.number_name;
    auto read = read_integer(source, static_cast<std::int64_t>(Limits::min()),
                             static_cast<std::uint64_t>(Limits::max()), expected, number);
    if (read) {
        // A Float number never gets here, since read_integer refuses it, so whatever is not
        // Unsigned is Signed.
        out = number.type == json::JsonNumber::Type::Unsigned
                  ? static_cast<Int>(number.unsigned_value)
                  : static_cast<Int>(number.signed_value);
    }
    return read;
}

// The test for an empty alias matters: without it the JSON key "" would match every field that has
// no alias.
inline bool names_field(const FieldInfo& info, std::string_view key) {
    return info.key == key || (!info.alias.empty() && info.alias == key);
}

// The field a key names; keys mostly come in declaration order, so the one after the previous
// key is tried first.
template <BoundaryRecord T>
std::size_t match_key(std::string_view key, std::size_t expected = 0) {
    const auto& infos = field_infos<T>();
    // `expected` may equal the number of fields after the last one was read, hence the bound check
    // before indexing.
    if (expected < infos.size() && names_field(infos[expected], key)) {
        return expected;
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (names_field(infos[i], key)) {
            return i;
        }
    }
    // The size of the table means "no such field"; callers must test for it before using the
    // index.
    return infos.size();
}

// Gives every member type the same function signature, so that a FieldSlot can hold a plain
// pointer to it. `member` must point to a real Member, which field_slots ensures by taking both
// from the same field.
template <typename Member>
Done read_member(JsonSource& source, void* member, const FieldInfo& info) {
    return read_value(source, *static_cast<Member*>(member), info);
}

// Where each field lies in the record and how it is read, so that a key reaches its member
// without visiting the fields before it. Empty when a table names a value outside the record.
struct FieldSlot {
    // Bytes from the start of the record to the member.
    std::size_t offset;
    Done (*read)(JsonSource&, void*, const FieldInfo&);
};

// Measures the offsets on a default-made record, once per type on first use. The slots follow the
// order in which RecordTraits visits the fields, and that order must agree with field_infos
// because both are indexed alike.
template <BoundaryRecord T>
const std::vector<FieldSlot>& field_slots() {
    static const std::vector<FieldSlot> slots = [] {
        std::vector<FieldSlot> list;
        bool inside = true;
        T record{};
        const auto* begin = reinterpret_cast<const char*>(&record);
        RecordTraits<T>::fields(record, [&](const FieldInfo&, auto& member) {
            using Member = std::remove_cvref_t<decltype(member)>;
            const auto* at = reinterpret_cast<const char*>(&member);
            // A table may name a value that lies elsewhere, such as behind a reference. Its
            // distance from `begin` would mean nothing for another record, so one such field
            // discards the whole list.
            inside = inside && at >= begin && at + sizeof(Member) <= begin + sizeof(T);
            list.push_back(FieldSlot{static_cast<std::size_t>(at - begin), &read_member<Member>});
        });
        return inside ? list : std::vector<FieldSlot>{};
    }();
    return slots;
}

template <BoundaryRecord T>
Done read_field(JsonSource& source, T& record, std::size_t index) {
    // Adding the stored offset to this record's address gives the member directly. An empty list
    // means the offsets cannot be used, and the field is then found by visiting the table.
    if (const auto& slots = field_slots<T>(); !slots.empty()) {
        return slots[index].read(source, reinterpret_cast<char*>(&record) + slots[index].offset,
                                 field_infos<T>()[index]);
    }
    Done result;
    with_field<T>(record, index, [&](const FieldInfo& info, auto& member) {
        result = read_value(source, member, info);
    });
    return result;
}

// Reads the members in whatever order they come and checks for absent fields only at the end. A
// field that is absent but not Required keeps the value `out` already had.
template <BoundaryRecord T>
Done read_record_object(JsonSource& source, T& out) {
    const auto& infos = field_infos<T>();
    std::vector<bool> seen(infos.size(), false);
    std::size_t expected = 0;
    auto read = json::for_each_member(source, [&](const std::string& key) -> Done {
        const std::size_t index = match_key<T>(key, expected);
        if (index == infos.size()) {
            // The value of an unknown key must still be consumed, or the source would not stand at
            // the next key. `expected` stays as it was, so an unknown key between two fields does
            // not spoil the quick match.
            return source.skip_value();
        }
        // A key and its alias share one index, so an object giving both is refused as a duplicate,
        // reported under the main key.
        if (seen[index]) {
            return duplicate_field(source, infos[index].key);
        }
        seen[index] = true;
        // After field 0 the guess is 1: keys in declaration order each match at the first try,
        // while any other order falls back to the scan in match_key.
        expected = index + 1;
        return read_field(source, out, index);
    });
    if (!read) {
        return read;
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        if (!seen[i] && infos[i].presence == Presence::Required) {
            return missing_field(source, infos[i].key);
        }
    }
    return {};
}

// Reads fields by position, so reordering a record's table changes what an array means. Unlike the
// object form, which insists only on Required fields, this one lets an absent field pass only when
// it is Defaulted.
template <BoundaryRecord T>
Done read_record_array(JsonSource& source, T& out) {
    const auto& infos = field_infos<T>();
    if (auto begun = source.begin_array(); !begun) {
        return begun;
    }
    for (std::size_t i = 0; i < infos.size(); ++i) {
        auto more = source.next_element();
        if (!more) {
            return std::unexpected(more.error());
        }
        if (*more) {
            if (auto read = read_field(source, out, i); !read) {
                return read;
            }
            continue;
        }
        if (infos[i].presence != Presence::Defaulted) {
            return short_array(source, i, RecordTraits<T>::name, infos.size());
        }
    }
    // Every field has had its turn; closing the array here is left to the source, whose error for
    // it becomes the result.
    return source.end_array();
}

template <BoundaryRecord T>
Done read_record(JsonSource& source, T& out) {
    // Only peeks, because the object and array readers each open the container themselves.
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == JsonSource::Kind::Object) {
        return read_record_object(source, out);
    }
    if (*kind == JsonSource::Kind::Array) {
        return read_record_array(source, out);
    }
    return not_a_record(source, RecordTraits<T>::name);
}

template <typename T>
Done read_optional(JsonSource& source, std::optional<T>& out, const FieldInfo& info) {
    auto kind = source.peek();
    if (!kind) {
        return std::unexpected(kind.error());
    }
    if (*kind == JsonSource::Kind::Null) {
        out.reset();
        return source.take_null();
    }
    // Read into a local first, so a failed read leaves `out` unchanged. `info` is passed on, which
    // lets an optional integer keep its field's number_name.
    T value{};
    if (auto read = read_value(source, value, info); !read) {
        return read;
    }
    out = std::move(value);
    return {};
}

template <typename T>
Done read_list(JsonSource& source, std::vector<T>& out) {
    if (auto kind = json::expect_kind(source, JsonSource::Kind::Array, "a sequence"); !kind) {
        return kind;
    }
    // Clearing makes the input replace a list that the record fills by default, rather than add to
    // it. If an element fails, the elements read before it remain in `out`.
    out.clear();
    return json::for_each_element(source, [&]() -> Done {
        T element{};
        if (auto read = read_value(source, element, kElement); !read) {
            return read;
        }
        out.push_back(std::move(element));
        return {};
    });
}

template <typename V>
Done read_map(JsonSource& source, std::map<std::string, V>& out) {
    if (auto kind = json::expect_kind(source, JsonSource::Kind::Object, "a map"); !kind) {
        return kind;
    }
    out.clear();
    return json::for_each_member(source, [&](std::string key) -> Done {
        V value{};
        if (auto read = read_value(source, value, kElement); !read) {
            return read;
        }
        // Maps do not refuse a repeated key as records do: the last value wins, so {"a":1,"a":2}
        // yields 2.
        out.insert_or_assign(std::move(key), std::move(value));
        return {};
    });
}

// The order of the tests matters. WiderReader comes first so that a type's own reader overrides
// the built-in choice, and bool comes before the integers because is_integral_v holds for bool
// too.
template <typename T>
Done read_value(JsonSource& source, T& out, const FieldInfo& info) {
    if constexpr (requires { WiderReader<T>::read(source, out); }) {
        return WiderReader<T>::read(source, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        return read_bool(source, out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return read_string(source, out);
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return read_path(source, out);
    } else if constexpr (std::is_floating_point_v<T>) {
        json::JsonNumber number;
        auto read = read_float(source, std::is_same_v<T, float> ? "f32" : "f64", number);
        // A float field may be given a whole number: 3 arrives as Unsigned and -3 as Signed, so
        // the member to convert depends on the parsed form.
        out = number.type == json::JsonNumber::Type::Unsigned
                  ? static_cast<T>(number.unsigned_value)
              : number.type == json::JsonNumber::Type::Signed ? static_cast<T>(number.signed_value)
                                                              : static_cast<T>(number.float_value);
        return read;
    } else if constexpr (std::is_integral_v<T>) {
        return read_int(source, out, info);
    } else if constexpr (BoundaryEnum<T>) {
        auto index = source.read_unit_variant(EnumNames<T>::names);
        if (!index) {
            return std::unexpected(index.error());
        }
        // The position of the name becomes the enum value, so EnumNames must list the names in the
        // order of enumerators numbered 0, 1, 2 without gaps.
        out = static_cast<T>(*index);
        return {};
    } else if constexpr (kIsOptional<T>) {
        return read_optional(source, out, info);
    } else if constexpr (kIsList<T>) {
        return read_list(source, out);
    } else if constexpr (kIsMap<T>) {
        return read_map(source, out);
    } else {
        static_assert(BoundaryRecord<T>, "a boundary value of a type without a table");
        return read_record(source, out);
    }
}

}  // namespace json_read

// Reads one value of T from `source`; the first error ends the read.
template <typename T>
json::ReadResult<T> read_json(json::JsonSource& source) {
    // T must be default constructible; fields that the input may omit and does omit keep the
    // values set here.
    T out{};
    if (auto read = json_read::read_value(source, out, json_read::kElement); !read) {
        return std::unexpected(read.error());
    }
    return out;
}

// Reads one value of T from the whole of `text`: only white space may follow it, and every
// message ends with the place of the fault.
template <typename T>
json::ReadResult<T> read_json_text(std::string_view text,
                                   json::SkippedNesting skipped = json::SkippedNesting::Unlimited) {
    json::JsonTextSource source(text, 0, 128, skipped);
    auto value = read_json<T>(source);
    if (!value) {
        return value;
    }
    // Without this step, text such as `1 2` would be accepted as 1.
    if (auto end = source.finish(); !end) {
        return std::unexpected(end.error());
    }
    return value;
}

}  // namespace wim_dax::bindings
