#pragma once

// The one table of each record and enumeration that crosses the command boundary. Owners
// specialise these templates beside their types; the JSON writer and reader, the description
// and the page types are all made from them, so they cannot disagree.

#include <algorithm>
#include <cstddef>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::bindings {

enum class Presence {
    Defaulted,        // a missing key keeps the field's default
    Required,         // a missing key or array position is an error
    RequiredInArray,  // missing key: none; but an array must reach this position
};

struct FieldInfo {
    std::string_view key;
    Presence presence = Presence::Defaulted;
    std::string_view alias = {};        // a further key read into this field
    std::string_view number_name = {};  // expectation of an unsigned count ("usize")
    bool written = true;                // false: read on input, never written
    std::string_view docs = {};         // the field's doc text for the pages, lines joined by "\n"

    constexpr FieldInfo documented(std::string_view text) const {
        FieldInfo info = *this;
        info.docs = text;
        return info;
    }
};

// name: the record's name in messages ("struct <name>"); module_path and docs (optional): where
// the description places it and its doc text; fields(record, f) calls f(FieldInfo, member) for
// each field in declaration order.
template <typename T>
struct RecordTraits;

template <typename T>
concept BoundaryRecord = requires {
    RecordTraits<T>::name;
};

// names: the wire names of the variants in declaration order. For the description, name,
// module_path, rename_all and optionally docs and variant_docs.
template <typename E>
struct EnumNames;

template <typename E>
concept BoundaryEnum = requires {
    EnumNames<E>::names;
};

// A type read more widely than its table says (older layouts, other spellings) names its
// reader here: static ReadResult<void> read(json::JsonSource&, T&).
template <typename T>
struct WiderReader {};

// A type whose JSON is not a record or a unit enumeration (a tagged value) writes itself here:
// template <typename W> static void write(W&, WriteStatus&, const T&).
template <typename T>
struct OwnWriter {};

// The containers a table's members may use: T | null, list<T> and map<string, V>.
template <typename T>
inline constexpr bool kIsOptional = false;
template <typename T>
inline constexpr bool kIsOptional<std::optional<T>> = true;
template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <typename T>
inline constexpr bool kIsMap = false;
template <typename V>
inline constexpr bool kIsMap<std::map<std::string, V>> = true;

// The field table of a record, in declaration order.
template <BoundaryRecord T>
const std::vector<FieldInfo>& field_infos() {
    static const std::vector<FieldInfo> infos = [] {
        std::vector<FieldInfo> list;
        const T record{};
        RecordTraits<T>::fields(record,
                                [&](const FieldInfo& info, const auto&) { list.push_back(info); });
        return list;
    }();
    return infos;
}

// Field indices in ascending byte order of the keys, the member order of the stored form.
template <BoundaryRecord T>
const std::vector<std::size_t>& sorted_field_order() {
    static const std::vector<std::size_t> order = [] {
        const auto& infos = field_infos<T>();
        std::vector<std::size_t> indices(infos.size());
        std::iota(indices.begin(), indices.end(), std::size_t{0});
        std::ranges::sort(indices, {}, [&](std::size_t i) { return infos[i].key; });
        return indices;
    }();
    return order;
}

// Calls visit(info, member) for the field at `index` of `record`.
template <BoundaryRecord T, typename R, typename Visit>
void with_field(R& record, std::size_t index, Visit&& visit) {
    std::size_t at = 0;
    RecordTraits<T>::fields(record, [&](const FieldInfo& info, auto& member) {
        if (at++ == index) {
            visit(info, member);
        }
    });
}

}  // namespace wim_dax::bindings
