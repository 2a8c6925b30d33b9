/*
 * Maps primitives and attribute kinds to their notation names by table position, reads primitive
 * names back, and wraps shapes as "no value" or optional.
 */
#include "bindings/type_shape.h"

#include <array>

namespace wim_dax::bindings {
namespace {

// Indexed by the enumerator's value, so the order must follow Primitive: SignedSize is 5 and finds
// "signed size". An entry moved here alone would rename others silently.
constexpr std::array<std::string_view, kPrimitiveCount> kPrimitiveNames{
    "int8",    "int16",    "int32",  "int64",   "int128", "signed size", "uint8",
    "uint16",  "uint32",   "uint64", "uint128", "size",   "float16",     "float32",
    "float64", "float128", "bool",   "char",    "string",
};

// Same order as AttributeKind, for the same reason.
constexpr std::array<std::string_view, 9> kAttributeNames{
    "field_default",    "rename_all_serialize", "rename_all_deserialize", "tag",
    "content",          "rename_serialize",     "rename_deserialize",     "aliases",
    "skip_serializing",
};

}  // namespace

std::string_view primitive_name(Primitive primitive) {
    return kPrimitiveNames[static_cast<std::size_t>(primitive)];
}

// The match is exact: "Bool" or an unknown name gives none.
std::optional<Primitive> primitive_named(std::string_view name) {
    for (std::size_t i = 0; i < kPrimitiveNames.size(); ++i) {
        if (kPrimitiveNames[i] == name) {
            return static_cast<Primitive>(i);
        }
    }
    return std::nullopt;
}

std::string_view attribute_name(AttributeKind kind) {
    return kAttributeNames[static_cast<std::size_t>(kind)];
}

TypeShape none_shape() {
    return TypeShape{TupleShape{}};
}

TypeShape optional_shape(TypeShape inner) {
    return TypeShape{OptionalShape{std::move(inner)}};
}

}  // namespace wim_dax::bindings
