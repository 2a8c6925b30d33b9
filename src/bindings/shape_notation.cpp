/*
 * Reads shape notation by recursive descent into a TypeShape. parse_shape peels a trailing "?",
 * tries the fixed words and primitives, then the list and map forms, and hands whatever is left to
 * NamedTypes as a type name. Inner shapes are parsed before the shape that wraps them, and the
 * first error goes back to the caller as it is.
 */
#include "bindings/shape_notation.h"

#include <optional>
#include <utility>

#include "bindings/builtin_types.h"

namespace wim_dax::bindings {
namespace {

using Parsed = std::expected<TypeShape, std::string>;

// The text between "name<" and the matching ">", or none when `notation` is not that form.
std::optional<std::string_view> generic_body(std::string_view notation, std::string_view name) {
    // The size test must come before the index: it keeps notation[name.size()] in range for a bare
    // "list".
    if (!notation.starts_with(name) || notation.size() < name.size() + 2 ||
        notation[name.size()] != '<' || notation.back() != '>') {
        return std::nullopt;
    }
    return notation.substr(name.size() + 1, notation.size() - name.size() - 2);
}

// Splits "K, V" at the comma outside any angle brackets.
std::optional<std::pair<std::string_view, std::string_view>> split_pair(std::string_view text) {
    // Counts open angle brackets. In "map<string, bool>, uint8" the first comma sits at depth 1
    // and is passed over, so the value is "uint8".
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        depth += text[i] == '<' ? 1 : text[i] == '>' ? -1 : 0;
        if (text[i] == ',' && depth == 0) {
            auto value = text.substr(i + 1);
            while (value.starts_with(' ')) {
                value.remove_prefix(1);
            }
            return std::pair{text.substr(0, i), value};
        }
    }
    return std::nullopt;
}

Parsed parse_map(std::string_view body, TypeRegistry& registry, const NamedTypes& named) {
    const auto parts = split_pair(body);
    if (!parts) {
        return std::unexpected("a map needs a key and a value shape: `" + std::string(body) + "`");
    }
    auto key = parse_shape(parts->first, registry, named);
    if (!key) {
        return key;
    }
    auto value = parse_shape(parts->second, registry, named);
    if (!value) {
        return value;
    }
    return map_shape(registry, std::move(*key), std::move(*value));
}

}  // namespace

Parsed parse_shape(std::string_view notation, TypeRegistry& registry, const NamedTypes& named) {
    // Tested first because it covers the whole notation: "list<string>?" is a list that may be
    // null, while in "list<string?>" the mark is met only when the element is parsed.
    if (notation.ends_with('?')) {
        auto inner = parse_shape(notation.substr(0, notation.size() - 1), registry, named);
        return inner ? Parsed(optional_shape(std::move(*inner))) : inner;
    }
    if (notation == "none") {
        return none_shape();
    }
    if (notation == "string") {
        return text_shape(registry);
    }
    if (notation == "path") {
        return path_shape(registry);
    }
    if (const auto primitive = primitive_named(notation)) {
        return TypeShape{*primitive};
    }
    if (const auto body = generic_body(notation, "list")) {
        auto element = parse_shape(*body, registry, named);
        return element ? Parsed(list_shape(registry, std::move(*element))) : element;
    }
    if (const auto body = generic_body(notation, "map")) {
        return parse_map(*body, registry, named);
    }
    return named.reference(notation, registry);
}

// "A\n\nB" becomes " A\n\n B": an empty line keeps its newline but gets no blank.
std::string stored_docs(std::string_view text) {
    std::string stored;
    while (true) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        if (!line.empty()) {
            stored += ' ';
            stored += line;
        }
        if (end == std::string_view::npos) {
            return stored;
        }
        stored += '\n';
        text.remove_prefix(end + 1);
    }
}

}  // namespace wim_dax::bindings
