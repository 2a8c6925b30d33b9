/*
 * Renders command descriptions and the registry's named types as one indented JSON text. The
 * command and type entry writers both pass their shapes to `shape_json`, which visits the shape
 * and comes back to itself for whatever is nested in it, through fields, variants and reference
 * arguments too. A reference to a named type is written by key and its body is not followed;
 * bodies appear once per registry entry under `types`. Keys keep the order they are written in,
 * and nothing here changes the registry or the descriptions.
 */
#include "app/ui_catalogue/catalogue_json.h"

#include <nlohmann/json.hpp>

namespace wim_dax::app::ui_catalogue {
namespace {

using Json = nlohmann::ordered_json;

// Declared ahead because the recursion is mutual: fields, variants and references need it, and its
// own visitor needs them.
Json shape_json(const bindings::TypeShape& shape);

// Absent text becomes null while an empty string stays an empty string, so a reader can tell the
// two apart and finds the key in both cases.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

// No attributes gives an empty object, not null. If a kind came twice, the later value would
// replace the earlier one, as both write the same key.
Json attributes_json(const bindings::Attributes& attributes) {
    Json object = Json::object();
    for (const auto& [kind, value] : attributes) {
        // The visitor lets each alternative of the value keep its own JSON type instead of turning
        // everything into text.
        object[std::string(bindings::attribute_name(kind))] =
            std::visit([](const auto& held) { return Json(held); }, value);
    }
    return object;
}

std::string_view field_kind_name(bindings::FieldKind kind) {
    switch (kind) {
        case bindings::FieldKind::Unit:
            return "unit";
        case bindings::FieldKind::Positional:
            return "positional";
        case bindings::FieldKind::Named:
            return "named";
    }
    // A value outside the three cases also reads as named.
    return "named";
}

Json fields_json(const std::vector<bindings::FieldDescription>& fields) {
    Json list = Json::array();
    for (const auto& field : fields) {
        // An unnamed field gets null for `key` as well as `name`, whatever its wire name holds.
        // The type is dereferenced twice but only the outer level is tested, so a field that has a
        // type must point to a real shape.
        list.push_back(Json{{"name", optional_text(field.name)},
                            {"key", field.name ? Json(field.wire_name) : Json(nullptr)},
                            {"ty", field.ty ? shape_json(**field.ty) : Json(nullptr)},
                            {"docs", field.docs},
                            {"deprecation", optional_text(field.deprecation)},
                            {"optional", field.optional},
                            {"attributes", attributes_json(field.attributes)}});
    }
    return list;
}

Json variants_json(const std::vector<bindings::VariantDescription>& variants) {
    Json list = Json::array();
    for (const auto& variant : variants) {
        list.push_back(Json{{"name", variant.name},
                            {"serialized", variant.wire_name},
                            {"kind", field_kind_name(variant.kind)},
                            {"fields", fields_json(variant.fields)},
                            {"docs", variant.docs},
                            {"deprecation", optional_text(variant.deprecation)},
                            {"attributes", attributes_json(variant.attributes)},
                            {"skip", variant.skip}});
    }
    return list;
}

Json reference_json(const bindings::NamedReference& reference) {
    Json arguments = Json::array();
    for (const auto& argument : reference.arguments) {
        // Each argument is a pair written as an array, parameter first and shape second, so the
        // order of the arguments survives.
        arguments.push_back(Json::array({argument.parameter, shape_json(*argument.shape)}));
    }
    Json object{{"ref", reference.key}, {"args", std::move(arguments)}};
    // Unlike the other optional parts, `inline` is left out altogether when there is no inline
    // shape.
    if (reference.inline_shape) {
        object["inline"] = shape_json(**reference.inline_shape);
    }
    return object;
}

// Each overload but the last wraps its shape in an object with a single key that tells the kind; a
// reference is recognised by `ref`. std::visit needs a callable match for every alternative, so a
// new kind of shape needs an overload here.
struct ShapeJson {
    Json operator()(bindings::Primitive primitive) const {
        return Json{{"primitive", bindings::primitive_name(primitive)}};
    }
    Json operator()(const bindings::ListShape& list) const {
        return Json{{"list", shape_json(*list.element)}};
    }
    Json operator()(const bindings::MapShape& map) const {
        return Json{{"map", Json::array({shape_json(*map.key), shape_json(*map.value)})}};
    }
    Json operator()(const bindings::RecordShape& record) const {
        return Json{{"record", Json{{"kind", field_kind_name(record.kind)},
                                    {"fields", fields_json(record.fields)},
                                    {"attributes", attributes_json(record.attributes)}}}};
    }
    Json operator()(const bindings::EnumShape& enumeration) const {
        return Json{{"enum", Json{{"variants", variants_json(enumeration.variants)},
                                  {"attributes", attributes_json(enumeration.attributes)}}}};
    }
    Json operator()(const bindings::TupleShape& tuple) const {
        // Starting from an array makes a tuple without elements read as an empty list and not as
        // null.
        Json elements = Json::array();
        for (const auto& element : tuple.elements) {
            elements.push_back(shape_json(element));
        }
        return Json{{"tuple", std::move(elements)}};
    }
    Json operator()(const bindings::OptionalShape& optional) const {
        return Json{{"optional", shape_json(*optional.inner)}};
    }
    Json operator()(const bindings::GenericShape& generic) const {
        return Json{{"generic", generic.name}};
    }
    Json operator()(const bindings::NamedReference& reference) const {
        return reference_json(reference);
    }
};

Json shape_json(const bindings::TypeShape& shape) {
    return std::visit(ShapeJson{}, shape.value);
}

// A null `result` means the command returns nothing. A command that can fail but has no value
// still has a result shape, made by `describe_result`.
Json command_json(const bindings::CommandDescription& command) {
    Json arguments = Json::array();
    for (const auto& argument : command.arguments) {
        arguments.push_back(Json{{"name", argument.name}, {"ty", shape_json(argument.ty)}});
    }
    return Json{{"name", command.name},
                {"is_async", command.is_async},
                {"arguments", std::move(arguments)},
                {"result", command.result ? shape_json(*command.result) : Json(nullptr)},
                {"docs", command.docs},
                {"deprecation", optional_text(command.deprecation)}};
}

// An entry without a body and a generic without a default both keep their key, with null as the
// value.
Json entry_json(const bindings::NamedTypeEntry& entry) {
    Json generics = Json::array();
    for (const auto& generic : entry.generics) {
        generics.push_back(
            Json{{"name", generic.name},
                 {"default",
                  generic.default_shape ? shape_json(**generic.default_shape) : Json(nullptr)}});
    }
    return Json{{"key", entry.key},
                {"name", entry.name},
                {"namespace", entry.module_path},
                {"docs", entry.docs},
                {"generics", std::move(generics)},
                {"deprecation", optional_text(entry.deprecation)},
                {"body", entry.body ? shape_json(*entry.body) : Json(nullptr)}};
}

}  // namespace

std::string catalogue_json(std::span<const bindings::CommandDescription> commands,
                           const bindings::TypeRegistry& registry) {
    // Both lists exist before the loops, so no commands or no types still gives empty arrays. The
    // registry must already be filled by `collect_ui_bindings`, or references would name keys
    // absent from `types`.
    Json document{{"commands", Json::array()}, {"types", Json::array()}};
    for (const auto& command : commands) {
        document["commands"].push_back(command_json(command));
    }
    for (const auto& entry : registry.entries()) {
        document["types"].push_back(entry_json(entry));
    }
    // With its default error handling, dump throws on text that is not valid UTF-8.
    return document.dump(2);
}

}  // namespace wim_dax::app::ui_catalogue
