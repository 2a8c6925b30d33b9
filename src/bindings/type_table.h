#pragma once

// The table form of a named type: one row per field or variant, shapes written in the
// catalogue's notation ("string", "uint32?", "list<VoiceInfo>", "map<string, string>").
// Owners keep their types' tables beside the types; only the bindings read them.

#include <span>
#include <string_view>

namespace wim_dax::bindings {

enum class TypeKind { Record, Enum };

// How declared names are converted on the wire.
enum class RenameRule { None, SnakeCase, LowerCase, CamelCase };

struct FieldRow {
    std::string_view name;
    std::string_view shape;  // empty: the field is never written out and has no shape
    bool defaulted = false;  // a missing key takes the field's default
    std::string_view docs = {};
    std::string_view rename = {};  // the wire name both ways, when it is set explicitly
    std::string_view alias = {};   // a further name accepted on input
};

struct VariantRow {
    std::string_view name;
    std::string_view docs = {};
    std::string_view payload = {};  // the shape of the one positional field, if any
    std::string_view wire = {};     // the serialized name when the table has it; else by the rule
};

struct TypeTable {
    std::string_view name;
    std::string_view module_path;
    TypeKind kind = TypeKind::Record;
    std::string_view docs = {};
    RenameRule rename_all = RenameRule::None;
    std::span<const FieldRow> fields = {};
    std::span<const VariantRow> variants = {};
    std::string_view tag = {};  // adjacently tagged enums: the keys of name and payload
    std::string_view content = {};
};

}  // namespace wim_dax::bindings
