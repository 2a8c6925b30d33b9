#pragma once

// The description of one type as it crosses the command boundary.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bindings/box.h"

namespace wim_dax::bindings {

// In the order of their notation names.
enum class Primitive {
    Int8,
    Int16,
    Int32,
    Int64,
    Int128,
    SignedSize,
    Uint8,
    Uint16,
    Uint32,
    Uint64,
    Uint128,
    Size,
    Float16,
    Float32,
    Float64,
    Float128,
    Bool,
    Char,
    String,
};

inline constexpr std::size_t kPrimitiveCount = 19;

// "int8" ... "size", "float16" ... "bool", "char", "string".
std::string_view primitive_name(Primitive primitive);
std::optional<Primitive> primitive_named(std::string_view name);

enum class AttributeKind {
    FieldDefault,
    RenameAllSerialize,
    RenameAllDeserialize,
    Tag,
    Content,
    RenameSerialize,
    RenameDeserialize,
    Aliases,
    SkipSerializing,
};

std::string_view attribute_name(AttributeKind kind);

using AttributeValue = std::variant<bool, std::string, std::vector<std::string>>;
using Attributes = std::map<AttributeKind, AttributeValue>;

struct TypeShape;

enum class FieldKind { Unit, Positional, Named };

struct FieldDescription {
    std::optional<std::string> name;   // none for a positional field
    std::string wire_name;             // the key it travels under; empty for a positional field
    std::optional<Box<TypeShape>> ty;  // none for a field never written out
    std::string docs;
    std::optional<std::string> deprecation;
    bool optional = false;
    Attributes attributes;
    bool operator==(const FieldDescription&) const = default;
};

struct VariantDescription {
    std::string name;
    std::string wire_name;  // the name it travels as
    FieldKind kind = FieldKind::Unit;
    std::vector<FieldDescription> fields;
    std::string docs;
    std::optional<std::string> deprecation;
    Attributes attributes;
    bool skip = false;
    bool operator==(const VariantDescription&) const = default;
};

struct ListShape {
    Box<TypeShape> element;
    bool operator==(const ListShape&) const = default;
};

struct MapShape {
    Box<TypeShape> key;
    Box<TypeShape> value;
    bool operator==(const MapShape&) const = default;
};

struct RecordShape {
    FieldKind kind = FieldKind::Named;
    std::vector<FieldDescription> fields;
    Attributes attributes;
    bool operator==(const RecordShape&) const = default;
};

struct EnumShape {
    std::vector<VariantDescription> variants;
    Attributes attributes;
    bool operator==(const EnumShape&) const = default;
};

// The empty tuple is "no value".
struct TupleShape {
    std::vector<TypeShape> elements;
    bool operator==(const TupleShape&) const = default;
};

struct OptionalShape {
    Box<TypeShape> inner;
    bool operator==(const OptionalShape&) const = default;
};

struct GenericShape {
    std::string name;
    bool operator==(const GenericShape&) const = default;
};

struct GenericArgument {
    std::string parameter;
    Box<TypeShape> shape;
    bool operator==(const GenericArgument&) const = default;
};

// A reference to a registered type. Types referenced inline carry their shape with them.
struct NamedReference {
    std::string key;
    std::vector<GenericArgument> arguments;
    std::optional<Box<TypeShape>> inline_shape;
    bool operator==(const NamedReference&) const = default;
};

struct TypeShape {
    std::variant<Primitive, ListShape, MapShape, RecordShape, EnumShape, TupleShape, OptionalShape,
                 GenericShape, NamedReference>
        value;
    bool operator==(const TypeShape&) const = default;
};

TypeShape none_shape();
TypeShape optional_shape(TypeShape inner);

}  // namespace wim_dax::bindings
