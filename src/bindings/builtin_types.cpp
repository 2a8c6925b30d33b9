/*
 * Builds the shapes of the built-in types on top of a TypeRegistry that the caller passes in. Each
 * public function gathers its generic arguments and asks the registry for a reference under a
 * fixed key, handing over a callback that fills in the entry's name and parameters. Text, path,
 * list and map go through inline_reference, which attaches the concrete shape to the returned
 * reference; result supplies a callback that builds a generic record instead.
 */
#include "bindings/builtin_types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wim_dax::bindings {
namespace {

TypeRegistry::FillEntry builtin_entry(std::string_view name, std::vector<std::string> parameters) {
    // The callback owns the parameter names but holds `name` only as a view, so the text must
    // outlive it; the callers here pass string literals.
    return [name, parameters = std::move(parameters)](NamedTypeEntry& entry) {
        entry.name = std::string(name);
        for (const auto& parameter : parameters) {
            entry.generics.push_back(GenericParameter{parameter, std::nullopt});
        }
    };
}

TypeShape inline_reference(TypeRegistry& registry, std::string_view key, std::string_view name,
                           std::vector<GenericArgument> arguments, TypeShape shape) {
    // The parameter names are copied out first because the arguments are moved into the registry
    // call below.
    std::vector<std::string> parameters;
    for (const auto& argument : arguments) {
        parameters.push_back(argument.parameter);
    }
    auto reference =
        registry.reference(key, std::move(arguments), builtin_entry(name, parameters), nullptr);
    std::get<NamedReference>(reference.value).inline_shape = std::move(shape);
    return reference;
}

FieldDescription generic_field(std::string_view name, std::string_view parameter) {
    return FieldDescription{.name = std::string(name),
                            .wire_name = std::string(name),
                            .ty = TypeShape{GenericShape{std::string(parameter)}}};
}

}  // namespace

TypeShape text_shape(TypeRegistry& registry) {
    return inline_reference(registry, "text", "String", {}, TypeShape{Primitive::String});
}

TypeShape path_shape(TypeRegistry& registry) {
    return inline_reference(registry, "path", "Path", {}, TypeShape{Primitive::String});
}

TypeShape list_shape(TypeRegistry& registry, TypeShape element) {
    // `element` is copied here and moved only into the ListShape below: the type is needed both as
    // the argument T and as the shape's element.
    std::vector<GenericArgument> arguments{{"T", element}};
    return inline_reference(registry, "list", "List", std::move(arguments),
                            TypeShape{ListShape{std::move(element)}});
}

TypeShape map_shape(TypeRegistry& registry, TypeShape key, TypeShape value) {
    std::vector<GenericArgument> arguments{{"K", key}, {"V", value}};
    return inline_reference(registry, "map", "Map", std::move(arguments),
                            TypeShape{MapShape{std::move(key), std::move(value)}});
}

TypeShape result_shape(TypeRegistry& registry, TypeShape ok, TypeShape err) {
    std::vector<GenericArgument> arguments{{"T", std::move(ok)}, {"E", std::move(err)}};
    return registry.reference(
        "result", std::move(arguments), builtin_entry("Result", {"T", "E"}),
        [](TypeRegistry&) -> std::optional<TypeShape> {
            // The fields refer to T and E rather than to the concrete types, so one record shape
            // serves every pair of arguments.
            return TypeShape{
                RecordShape{.fields = {generic_field("ok", "T"), generic_field("err", "E")}}};
        });
}

}  // namespace wim_dax::bindings
