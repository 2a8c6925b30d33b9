/*
 * Turns the router's command rows into descriptions by parsing the text notation of their
 * arguments and results. A row either carries its shapes as text or names a signature routine; for
 * the latter the routine's shapes are filled into a copy of the row, which then takes the text
 * path. The registry passed in is handed down to every parse. Faults travel up as text until
 * `collect_ui_bindings`, which prints the first one and ends the process.
 */
#include "app/ui_catalogue/collect_ui_bindings.h"

#include <cstdio>
#include <cstdlib>

#include "app/ui_catalogue/signature_routines.h"
#include "app/ui_catalogue/type_index.h"
#include "bindings/builtin_types.h"

namespace wim_dax::app::ui_catalogue {
namespace {

// The leading space belongs to the suffix, so cutting it off leaves a clean shape: `size or error
// string` has 20 characters, the suffix 16, and `size` remains.
constexpr std::string_view kFallible = " or error string";

std::expected<bindings::ArgumentDescription, std::string> describe_argument(
    std::string_view text, bindings::TypeRegistry& registry, const bindings::NamedTypes& named) {
    // The first separator splits the text, so a later one stays in the shape.
    const auto colon = text.find(": ");
    if (colon == std::string_view::npos) {
        return std::unexpected("an argument needs `name: shape`: `" + std::string(text) + "`");
    }
    auto shape = parse_shape(text.substr(colon + 2), registry, named);
    if (!shape) {
        return std::unexpected(shape.error());
    }
    return bindings::ArgumentDescription{std::string(text.substr(0, colon)), std::move(*shape)};
}

std::expected<std::optional<bindings::TypeShape>, std::string> describe_result(
    std::string_view text, bindings::TypeRegistry& registry, const bindings::NamedTypes& named) {
    // Empty text is a command that returns nothing, which differs from `none or error string`.
    if (text.empty()) {
        return std::nullopt;
    }
    if (!text.ends_with(kFallible)) {
        return parse_shape(text, registry, named);
    }
    auto ok = parse_shape(text.substr(0, text.size() - kFallible.size()), registry, named);
    if (!ok) {
        return std::unexpected(ok.error());
    }
    auto err = bindings::text_shape(registry);
    return bindings::result_shape(registry, std::move(*ok), std::move(err));
}

// A row naming its signature routine, with the shapes the routine gives its keys.
std::expected<bindings::CommandDescription, std::string> describe_signed_row(
    const command_frame::router::CommandRow& row, bindings::TypeRegistry& registry,
    const bindings::NamedTypes& named) {
    auto shapes = signature_shapes(row.signature, row.arguments);
    if (!shapes) {
        return std::unexpected(std::string(row.name) + ": " + shapes.error());
    }
    // `shapes` outlives the nested call, so texts in the copy that only view its strings stay
    // valid.
    auto shaped = row;
    shaped.arguments = shapes->arguments;
    shaped.result = shapes->result;
    // This ends the recursion: with the old signature kept, `describe_command` would send the copy
    // back here without end.
    shaped.signature = command_frame::router::Signature::Text;
    return describe_command(shaped, registry, named);
}

}  // namespace

std::expected<bindings::CommandDescription, std::string> describe_command(
    const command_frame::router::CommandRow& row, bindings::TypeRegistry& registry,
    const bindings::NamedTypes& named) {
    if (row.signature != command_frame::router::Signature::Text) {
        return describe_signed_row(row, registry, named);
    }
    bindings::CommandDescription description{
        .name = std::string(row.name),
        .is_async = row.mode == command_frame::router::CommandMode::Task,
        .docs = bindings::stored_docs(row.docs)};
    // For `a: x; b: y` the first pass takes `a: x` and leaves `b: y`; the second finds no
    // separator and takes the rest. Arguments are cut before shapes are parsed, so a shape must
    // not contain `; ` itself.
    for (auto rest = row.arguments; !rest.empty();) {
        const auto end = rest.find("; ");
        auto argument = describe_argument(rest.substr(0, end), registry, named);
        if (!argument) {
            return std::unexpected(std::string(row.name) + ": " + argument.error());
        }
        description.arguments.push_back(std::move(*argument));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    auto result = describe_result(row.result, registry, named);
    if (!result) {
        return std::unexpected(std::string(row.name) + ": " + result.error());
    }
    description.result = std::move(*result);
    return description;
}

// The descriptions can refer to types by key, so the registry filled here has to go with them to
// `catalogue_json`.
std::vector<bindings::CommandDescription> collect_ui_bindings(bindings::TypeRegistry& registry) {
    const auto rows = command_frame::router::command_rows();
    std::vector<bindings::CommandDescription> descriptions;
    descriptions.reserve(rows.size());
    for (const auto& row : rows) {
        auto description = describe_command(row, registry, type_index());
        if (!description) {
            // The rows and tables are fixed at build time, and the tests build this whole list.
            std::fprintf(stderr, "command catalogue: %s\n", description.error().c_str());
            std::abort();
        }
        descriptions.push_back(std::move(*description));
    }
    return descriptions;
}

}  // namespace wim_dax::app::ui_catalogue
