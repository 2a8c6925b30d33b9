/*
 * Turns registered type descriptions into plain text that tests can compare with golden files.
 * described_text looks up each name in the type index, describes it into a registry local to the
 * call and passes the resulting entry to entry_text, which builds on field_line and doc_lines.
 * golden_text reads the expected side from disk. A failed lookup or an unreadable file is recorded
 * as a test failure, and the call still returns the text it gathered.
 */
#include "app/ui_catalogue/table_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/ui_catalogue/shape_text.h"
#include "app/ui_catalogue/type_index.h"
#include "app/ui_catalogue/type_shapes.h"
#include "bindings/table_description.h"
#include "support/build_paths.h"

namespace wim_dax::bindings::test {
namespace {

std::string table_notation(const FieldDescription& field) {
    if (!field.ty) {
        return "no type";
    }
    // Only an outermost optional becomes "| null"; one nested deeper, as in a list of optionals,
    // stays in shape_text's own notation.
    if (const auto* optional = std::get_if<OptionalShape>(&(*field.ty)->value)) {
        return shape_text(*optional->inner) + " | null";
    }
    return shape_text(**field.ty);
}

}  // namespace

std::string field_line(const FieldDescription& field) {
    std::string line = *field.name + ": " + table_notation(field);
    if (field.attributes.contains(AttributeKind::FieldDefault)) {
        line += ", with default";
    }
    if (field.attributes.contains(AttributeKind::SkipSerializing)) {
        line += ", skipped when serializing";
    }
    return line;
}

std::string doc_lines(const std::string& docs, const std::string& prefix) {
    std::string text;
    std::istringstream lines(docs);
    // A gap between paragraphs stays visible as a bare "|" line: " A.\n\n B." gives three lines.
    for (std::string line; !docs.empty() && std::getline(lines, line);) {
        text += prefix + "|" + line + "\n";
    }
    return text;
}

std::string entry_text(const NamedTypeEntry& entry) {
    std::string text = entry.name + " (" + entry.module_path + "): ";
    // The entry must have a body, and one that is not a record must be an enum, or std::get below
    // throws.
    if (const auto* record = std::get_if<RecordShape>(&entry.body->value)) {
        text += "record\n" + doc_lines(entry.docs, "  ");
        for (const auto& field : record->fields) {
            text += "  " + field_line(field) + "\n" + doc_lines(field.docs, "    ");
        }
        return text;
    }
    const auto& enumeration = std::get<EnumShape>(entry.body->value);
    text += "enum";
    if (const auto rule = enumeration.attributes.find(AttributeKind::RenameAllSerialize);
        rule != enumeration.attributes.end()) {
        text += ", rename " + std::get<std::string>(rule->second);
    }
    text += "\n" + doc_lines(entry.docs, "  ");
    for (const auto& variant : enumeration.variants) {
        text += "  " + variant.name + "\n";
    }
    return text;
}

std::string golden_text(const std::string& name) {
    std::ifstream file(std::filesystem::path(BINDINGS_GOLDEN_DIR) / name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string described_text(std::span<const std::string_view> names) {
    TypeRegistry registry;
    std::string text;
    for (const auto name : names) {
        const auto* table = app::ui_catalogue::type_index().find(name);
        EXPECT_NE(table, nullptr) << name;
        // EXPECT_NE does not leave the function, so null is tested again before the table is
        // dereferenced.
        if (table == nullptr || !describe_type(*table, registry, app::ui_catalogue::type_index())) {
            ADD_FAILURE() << "no description of " << name;
            continue;
        }
        // Types met inside the table are registered too, but only the one asked for is printed.
        text += entry_text(*registry.find(type_key(*table)));
    }
    return text;
}

}  // namespace wim_dax::bindings::test
