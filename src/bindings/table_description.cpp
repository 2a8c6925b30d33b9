/*
 * Turns a TypeTable into a type held by the registry. describe_type passes the registry two
 * callbacks: one fills in the name, path and docs, the other builds the body through BodyBuilder,
 * which reads the row shapes with parse_shape. A shape that does not read does not stop the build;
 * the first message is kept and returned after the registry call.
 */
#include "bindings/table_description.h"

#include <array>

namespace wim_dax::bindings {
namespace {

// Indexed by the numeric value of RenameRule, so a new or moved enumerator needs the same change
// here.
constexpr std::array<std::string_view, 4> kRuleNames{"", "snake_case", "lowercase", "camelCase"};

void add_rename_all(Attributes& attributes, RenameRule rule) {
    if (rule == RenameRule::None) {
        return;
    }
    const std::string name(kRuleNames[static_cast<std::size_t>(rule)]);
    attributes[AttributeKind::RenameAllSerialize] = name;
    attributes[AttributeKind::RenameAllDeserialize] = name;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Field names are declared snake_case; a rule only joins the words or changes the case.
std::string field_wire_name(const FieldRow& row, RenameRule rule) {
    // An explicit rename wins over the table's rule.
    if (!row.rename.empty()) {
        return std::string(row.rename);
    }
    std::string name;
    bool word_start = false;
    for (const char c : row.name) {
        if (rule == RenameRule::CamelCase && c == '_') {
            word_start = true;
            continue;
        }
        // Under CamelCase "ctrl_key" drops the underscore and raises the next letter, giving
        // "ctrlKey". LowerCase keeps underscores, and the other rules copy the name as it stands.
        name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                : rule == RenameRule::LowerCase    ? lower(c)
                                                   : c;
        word_start = false;
    }
    return name;
}

// Variant names are declared PascalCase: `CtrlShiftV` is "ctrl_shift_v" or "ctrlshiftv".
std::string variant_wire_name(const VariantRow& row, RenameRule rule) {
    if (!row.wire.empty()) {
        return std::string(row.wire);
    }
    std::string name;
    for (const char c : row.name) {
        // CamelCase lowers only the first letter: `CtrlShiftV` becomes "ctrlShiftV".
        if (rule == RenameRule::None || (rule == RenameRule::CamelCase && !name.empty())) {
            name += c;
            continue;
        }
        // Every capital after the first character starts a word, so a run such as `HTML` would
        // become "h_t_m_l".
        if (rule == RenameRule::SnakeCase && c >= 'A' && c <= 'Z' && !name.empty()) {
            name += '_';
        }
        name += lower(c);
    }
    return name;
}

Attributes field_attributes(const FieldRow& row) {
    Attributes attributes;
    if (row.defaulted) {
        attributes[AttributeKind::FieldDefault] = true;
    }
    if (!row.rename.empty()) {
        attributes[AttributeKind::RenameSerialize] = std::string(row.rename);
        attributes[AttributeKind::RenameDeserialize] = std::string(row.rename);
    }
    if (!row.alias.empty()) {
        attributes[AttributeKind::Aliases] = std::vector<std::string>{std::string(row.alias)};
    }
    // An empty shape marks a field that is read but never written, as TableStore produces for
    // `written = false`.
    if (row.shape.empty()) {
        attributes[AttributeKind::SkipSerializing] = true;
    }
    return attributes;
}

// Collects the first fault of a body while the body is built.
struct BodyBuilder {
    TypeRegistry& registry;
    const NamedTypes& named;
    std::string fault;

    std::optional<Box<TypeShape>> shape(std::string_view notation) {
        // No shape at all, which differs from the notation "none": that one parses to
        // none_shape().
        if (notation.empty()) {
            return std::nullopt;
        }
        auto parsed = parse_shape(notation, registry, named);
        if (!parsed) {
            // Later faults are dropped, so the message names the first bad row shape. The
            // placeholder returned below lets the remaining rows be built.
            fault = fault.empty() ? parsed.error() : fault;
            return none_shape();
        }
        return std::move(*parsed);
    }

    TypeShape record(const TypeTable& table) {
        RecordShape record;
        for (const auto& row : table.fields) {
            record.fields.push_back(
                FieldDescription{.name = std::string(row.name),
                                 .wire_name = field_wire_name(row, table.rename_all),
                                 .ty = shape(row.shape),
                                 .docs = stored_docs(row.docs),
                                 .attributes = field_attributes(row)});
        }
        add_rename_all(record.attributes, table.rename_all);
        return TypeShape{std::move(record)};
    }

    TypeShape enumeration(const TypeTable& table) {
        EnumShape enumeration;
        for (const auto& row : table.variants) {
            VariantDescription variant{.name = std::string(row.name),
                                       .wire_name = variant_wire_name(row, table.rename_all),
                                       .docs = stored_docs(row.docs)};
            // A payload becomes one positional field with no name; a variant without one keeps the
            // default kind and no fields.
            if (!row.payload.empty()) {
                variant.kind = FieldKind::Positional;
                variant.fields.push_back(FieldDescription{.ty = shape(row.payload)});
            }
            enumeration.variants.push_back(std::move(variant));
        }
        add_rename_all(enumeration.attributes, table.rename_all);
        // Without a tag, the table's content name is left out as well.
        if (!table.tag.empty()) {
            enumeration.attributes[AttributeKind::Tag] = std::string(table.tag);
            enumeration.attributes[AttributeKind::Content] = std::string(table.content);
        }
        return TypeShape{std::move(enumeration)};
    }
};

}  // namespace

// Module path "settings" and name "Snippet" give "wim_dax::settings::Snippet". The registry is
// asked by this key, so path and name together must be unique among the tables.
std::string type_key(const TypeTable& table) {
    std::string key = "wim_dax::";
    key += table.module_path;
    key += "::";
    key += table.name;
    return key;
}

std::expected<TypeShape, std::string> describe_type(const TypeTable& table, TypeRegistry& registry,
                                                    const NamedTypes& named) {
    // Lives outside the callbacks because the body callback can return a shape but no error text.
    std::string fault;
    auto reference = registry.reference(
        type_key(table), {},
        [&](NamedTypeEntry& entry) {
            entry.name = std::string(table.name);
            entry.module_path = std::string(table.module_path);
            entry.docs = stored_docs(table.docs);
        },
        [&](TypeRegistry& registry) -> std::optional<TypeShape> {
            BodyBuilder builder{registry, named, {}};
            auto body =
                table.kind == TypeKind::Record ? builder.record(table) : builder.enumeration(table);
            fault = std::move(builder.fault);
            return body;
        });
    // Checked only after the registry call, since the body callback sets it. The table's name goes
    // in front to show which table holds the bad row.
    if (!fault.empty()) {
        return std::unexpected(std::string(table.name) + ": " + fault);
    }
    return reference;
}

}  // namespace wim_dax::bindings
