/*
 * Renders type shapes in a compact notation and finds registered bodies, so that tests can compare
 * descriptions as strings. Rendering is recursive: shape_text visits the shape with Text, which
 * calls shape_text again for the parts, while named references go through reference_text. The
 * lookups return pointers into the registry they are given, or null. The command catalogue is
 * built on first use and then shared by its callers.
 */
#include "app/ui_catalogue/shape_text.h"

#include <algorithm>

namespace wim_dax::bindings::test {
namespace {

// The bounds-checked access throws when a reference has fewer arguments than its key calls for,
// instead of reading past the end.
std::string argument_text(const NamedReference& reference, std::size_t index) {
    return shape_text(*reference.arguments.at(index).shape);
}

// The generic keys are spelled with their arguments. Any other key is cut down to what follows its
// last "::", so "wim_dax::shortcut::BindingResponse" reads "BindingResponse" and two types of that
// name in different modules would look alike.
std::string reference_text(const NamedReference& reference) {
    if (reference.key == "text") {
        return "string";
    }
    if (reference.key == "path") {
        return "path";
    }
    if (reference.key == "list") {
        return "list<" + argument_text(reference, 0) + ">";
    }
    if (reference.key == "map") {
        return "map<" + argument_text(reference, 0) + ", " + argument_text(reference, 1) + ">";
    }
    if (reference.key == "result") {
        return "result<" + argument_text(reference, 0) + ", " + argument_text(reference, 1) + ">";
    }
    return reference.key.substr(reference.key.rfind("::") + 2);
}

struct Text {
    std::string operator()(Primitive primitive) const {
        return std::string(primitive_name(primitive));
    }
    std::string operator()(const ListShape& list) const {
        return "list<" + shape_text(*list.element) + ">";
    }
    std::string operator()(const MapShape& map) const {
        return "map<" + shape_text(*map.key) + ", " + shape_text(*map.value) + ">";
    }
    std::string operator()(const RecordShape&) const { return "record"; }
    std::string operator()(const EnumShape&) const { return "enum"; }
    std::string operator()(const TupleShape& tuple) const {
        return tuple.elements.empty() ? "none" : "tuple";
    }
    std::string operator()(const OptionalShape& optional) const {
        return shape_text(*optional.inner) + "?";
    }
    std::string operator()(const GenericShape& generic) const { return generic.name; }
    std::string operator()(const NamedReference& reference) const {
        return reference_text(reference);
    }
};

// Null covers three cases alike: an unknown key, an entry without a body, and a body of another
// kind, such as an enum asked for as a record.
template <typename Body>
const Body* body_of(const TypeRegistry& registry, const std::string& key) {
    const auto* entry = registry.find(key);
    if (entry == nullptr || !entry->body) {
        return nullptr;
    }
    return std::get_if<Body>(&entry->body->value);
}

}  // namespace

std::string shape_text(const TypeShape& shape) {
    return std::visit(Text{}, shape.value);
}

const RecordShape* record_body(const TypeRegistry& registry, const std::string& key) {
    return body_of<RecordShape>(registry, key);
}

const EnumShape* enum_body(const TypeRegistry& registry, const std::string& key) {
    return body_of<EnumShape>(registry, key);
}

const FieldDescription* field_named(const RecordShape& record, const std::string& name) {
    // Field names are optional, so the wanted name is wrapped before comparing and an unnamed
    // field never matches. The described name is compared, not the wire name.
    const auto found =
        std::ranges::find(record.fields, std::optional<std::string>(name), &FieldDescription::name);
    return found == record.fields.end() ? nullptr : &*found;
}

const app::ui_catalogue::CommandCatalogue& described_catalogue() {
    static const app::ui_catalogue::CommandCatalogue built = [] {
        app::ui_catalogue::CommandCatalogue catalogue;
        // Collecting returns the commands and fills the registry passed to it, so both halves of
        // the catalogue come from the same pass.
        catalogue.commands = app::ui_catalogue::collect_ui_bindings(catalogue.types);
        return catalogue;
    }();
    return built;
}

}  // namespace wim_dax::bindings::test
