#pragma once

// Builds the description tables of records from their boundary tables, so a record's
// description names exactly the keys its reader and writer use. Include only in the owners'
// table files.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"

namespace wim_dax::bindings {

// The shape of a member of C++ type T in the catalogue's notation.
template <typename T>
std::string shape_of(const FieldInfo& info) {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, float>) {
        return "float32";
    } else if constexpr (std::is_same_v<T, double>) {
        return "float64";
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        return "uint8";
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return "uint16";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "uint32";
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return info.number_name == "usize" ? "size" : "uint64";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        return "int32";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "int64";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "string";
    } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return "path";
    } else if constexpr (kIsOptional<T>) {
        return shape_of<typename T::value_type>(info) + "?";
    } else if constexpr (kIsList<T>) {
        return "list<" + shape_of<typename T::value_type>(info) + ">";
    } else if constexpr (kIsMap<T>) {
        return "map<string, " + shape_of<typename T::mapped_type>(info) + ">";
    } else if constexpr (requires { OwnWriter<T>::name; }) {
        return std::string(OwnWriter<T>::name);
    } else if constexpr (BoundaryEnum<T>) {
        return std::string(EnumNames<T>::name);
    } else {
        static_assert(BoundaryRecord<T>, "a boundary member of a type without a table");
        return std::string(RecordTraits<T>::name);
    }
}

template <BoundaryRecord T>
constexpr std::string_view record_docs() {
    if constexpr (requires { RecordTraits<T>::docs; }) {
        return RecordTraits<T>::docs;
    }
    return {};
}

template <BoundaryEnum E>
constexpr std::string_view enum_docs() {
    if constexpr (requires { EnumNames<E>::docs; }) {
        return EnumNames<E>::docs;
    }
    return {};
}

// The doc text of the variant at `index`, when the names table has variant_docs.
template <BoundaryEnum E>
constexpr std::string_view variant_docs(std::size_t index) {
    if constexpr (requires { EnumNames<E>::variant_docs; }) {
        return EnumNames<E>::variant_docs[index];
    }
    return {};
}

// "ctrl_shift_v" -> "CtrlShiftV": the declared name behind a snake_case or lowercase name.
inline std::string declared_name(std::string_view wire) {
    std::string name;
    bool upper = true;
    for (const char c : wire) {
        if (c == '_') {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        upper = false;
    }
    return name;
}

// Holds the rows and texts the tables point into; built once per owner.
class TableStore {
public:
    template <BoundaryRecord... Records>
    void add_records() {
        (add_record<Records>(), ...);
    }

    template <BoundaryRecord T>
    void add_record() {
        auto& rows = fields_.emplace_back();
        const T record{};
        RecordTraits<T>::fields(record, [&](const FieldInfo& info, const auto& member) {
            using Member = std::remove_cvref_t<decltype(member)>;
            // A field read under a second key names its wire key explicitly.
            rows.push_back(
                FieldRow{.name = info.key,
                         .shape = info.written ? keep(shape_of<Member>(info)) : std::string_view{},
                         .defaulted = info.presence == Presence::Defaulted,
                         .docs = info.docs,
                         .rename = info.alias.empty() ? std::string_view{} : info.key,
                         .alias = info.alias});
        });
        tables_.push_back(TypeTable{.name = RecordTraits<T>::name,
                                    .module_path = RecordTraits<T>::module_path,
                                    .docs = record_docs<T>(),
                                    .fields = rows});
    }

    template <BoundaryEnum... Enums>
    void add_enums() {
        (add_enum<Enums>(), ...);
    }

    // An enumeration whose names table gives its name, module path and rename rule.
    template <BoundaryEnum E>
    void add_enum() {
        using Names = EnumNames<E>;
        std::vector<VariantRow> rows;
        for (std::size_t i = 0; i < Names::names.size(); ++i) {
            const std::string_view wire = Names::names[i];
            rows.push_back(VariantRow{
                .name = Names::rename_all == RenameRule::None ? wire : keep(declared_name(wire)),
                .docs = variant_docs<E>(i),
                .wire = wire});
        }
        add_enum(TypeTable{.name = Names::name,
                           .module_path = Names::module_path,
                           .kind = TypeKind::Enum,
                           .docs = enum_docs<E>(),
                           .rename_all = Names::rename_all},
                 std::move(rows));
    }

    // An enumeration's table over `rows`, which the store keeps.
    void add_enum(TypeTable table, std::vector<VariantRow> rows) {
        table.variants = variants_.emplace_back(std::move(rows));
        tables_.push_back(table);
    }

    void add(const TypeTable& table) { tables_.push_back(table); }

    // Tables written as rows, whose storage outlives the store.
    void add(std::span<const TypeTable> tables) {
        tables_.insert(tables_.end(), tables.begin(), tables.end());
    }

    std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }

    std::span<const TypeTable> tables() const { return tables_; }

private:
    std::deque<std::string> texts_;
    std::deque<std::vector<FieldRow>> fields_;
    std::deque<std::vector<VariantRow>> variants_;
    std::vector<TypeTable> tables_;
};

}  // namespace wim_dax::bindings
