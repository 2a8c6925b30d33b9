/*
 * Builds a JSON value for a type shape by walking the shape tree: std::visit sends each node to
 * the Sample overload for its kind, and the overloads call of() on nested shapes until the walk
 * ends in primitives, texts or null. Names go through renamed(), so that keys follow the
 * deserialize rules of the enclosing record or enumeration. Where no sample or rename rule
 * applies, a test failure is added and a value still comes back, so the calling test goes on.
 * Sample holds the registry and the texts by reference, for one call.
 */
#include "shape_samples.h"

#include <cctype>

#include <gtest/gtest.h>

#include "support/wire_key.h"

namespace wim_dax::app::test {
namespace {

using bindings::AttributeKind;
using bindings::Attributes;
using nlohmann::json;

// "CtrlShiftV" as "ctrl_shift_v".
std::string snake_case(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Each capital gets its own underscore, so a run of capitals is split: "ABC" gives
        // "a_b_c". The first letter is exempt, or "Ctrl" would become "_ctrl".
        if (std::isupper(c) && i > 0) {
            out += '_';
        }
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

std::string renamed(const std::string& name, const Attributes& attributes, bool is_variant) {
    const auto rule = attributes.find(AttributeKind::RenameAllDeserialize);
    if (rule == attributes.end()) {
        return name;
    }
    const auto& kind = std::get<std::string>(rule->second);
    if (kind == "snake_case") {
        // The snake_case rule changes variant names alone; a field keeps its name as written.
        // camelCase below is the reverse: a variant under it reaches the failure at the end.
        return is_variant ? snake_case(name) : name;
    }
    if (kind == "lowercase") {
        std::string out;
        for (const char c : name) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return out;
    }
    if (kind == "camelCase" && !is_variant) {
        return wim_dax::test::lower_camel(name);
    }
    ADD_FAILURE() << "no sample for the rename rule " << kind;
    return name;
}

struct Sample {
    const bindings::TypeRegistry& types;
    const SampleTexts& texts;

    json of(const bindings::TypeShape& shape) const { return std::visit(*this, shape.value); }

    json operator()(bindings::Primitive primitive) const {
        using bindings::Primitive;
        switch (primitive) {
            case Primitive::Bool:
                return false;
            case Primitive::Char:
                return "a";
            case Primitive::String:
                return texts.text;
            case Primitive::Float16:
            case Primitive::Float32:
            case Primitive::Float64:
            case Primitive::Float128:
                return 0.5;
            default:
                return 1;
        }
    }
    json operator()(const bindings::ListShape& list) const {
        return json::array({of(*list.element)});
    }
    json operator()(const bindings::MapShape& map) const {
        return json::object({{texts.text, of(*map.value)}});
    }
    json operator()(const bindings::RecordShape& record) const {
        json object = json::object();
        for (const auto& field : record.fields) {
            if (!field.ty || !field.name) {
                continue;
            }
            auto name = renamed(*field.name, record.attributes, false);
            // The field's own rename wins over the record-wide rule, whatever renamed() gave.
            if (const auto wire = field.attributes.find(AttributeKind::RenameDeserialize);
                wire != field.attributes.end()) {
                name = std::get<std::string>(wire->second);
            }
            object[name] = of(**field.ty);
        }
        return object;
    }
    json operator()(const bindings::EnumShape& enumeration) const {
        // The first variant stands for the enumeration, and at(0) throws on one with no variants.
        // Only the first field of that variant becomes the payload.
        const auto& variant = enumeration.variants.at(0);
        const auto name = renamed(variant.name, enumeration.attributes, true);
        if (variant.fields.empty()) {
            return name;
        }
        const auto payload = of(**variant.fields.at(0).ty);
        if (enumeration.attributes.contains(AttributeKind::Tag)) {
            return {{"kind", name}, {"value", payload}};
        }
        // One pair in double braces makes an object with a single key, the variant's name, not an
        // array.
        return {{name, payload}};
    }
    json operator()(const bindings::TupleShape& tuple) const {
        if (tuple.elements.empty()) {
            return nullptr;
        }
        json array = json::array();
        for (const auto& element : tuple.elements) {
            array.push_back(of(element));
        }
        return array;
    }
    json operator()(const bindings::OptionalShape& optional) const { return of(*optional.inner); }
    json operator()(const bindings::GenericShape& generic) const {
        ADD_FAILURE() << "no sample for the generic parameter " << generic.name;
        return nullptr;
    }
    json operator()(const bindings::NamedReference& reference) const {
        // The key "path" is tested first, so that it yields the caller's path even where an inline
        // shape or a registry entry exists. The registry comes last.
        if (reference.key == "path") {
            return texts.path;
        }
        if (reference.inline_shape) {
            return of(**reference.inline_shape);
        }
        const auto* entry = types.find(reference.key);
        if (entry == nullptr || !entry->body) {
            ADD_FAILURE() << "no sample for " << reference.key;
            return nullptr;
        }
        return of(*entry->body);
    }
};

}  // namespace

json sample_value(const bindings::TypeShape& shape, const bindings::TypeRegistry& types,
                  const SampleTexts& texts) {
    return Sample{types, texts}.of(shape);
}

}  // namespace wim_dax::app::test
