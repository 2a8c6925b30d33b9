/*
 * Turns the JSON text of a repository listing into a list of file names and optional sizes.
 * parse_hf_model_info walks the outer object, read_siblings walks its list and read_sibling reads
 * one entry, all pulling from the same JsonSource, so each must consume exactly its own value.
 * Keys that aren't needed are skipped, and the first error ends the parse.
 */
#include "models/hf_listing.h"

#include "models/json_reading.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::models {
namespace {

ReadResult<HfSibling> read_sibling(JsonSource& source) {
    std::optional<std::string> name;
    // The outer optional stays empty until the key is read; the inner one is empty when the value
    // read holds no number.
    std::optional<std::optional<std::uint64_t>> size;
    auto read = read_json_object(source, "struct HfSibling", [&](const std::string& key) {
        if (key == "rfilename") {
            return read_json_field_once(source, key, name, read_json_string);
        }
        if (key == "size") {
            return read_json_field_once(source, key, size, read_json_optional_u64);
        }
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (!name) {
        return std::unexpected(source.error("missing field `rfilename`"));
    }
    // value_or flattens the two levels: a missing `size` key and an empty value both give no size.
    return HfSibling{std::move(*name), size.value_or(std::nullopt)};
}

ReadResult<std::vector<HfSibling>> read_siblings(JsonSource& source) {
    return read_json_list(source, read_sibling);
}

}  // namespace

std::expected<std::vector<HfSibling>, std::string> parse_hf_model_info(std::string_view text,
                                                                       HfSiblings required) {
    json::JsonTextSource source(text);
    std::optional<std::vector<HfSibling>> siblings;
    auto read = read_json_object(source, "struct HfModelInfo", [&](const std::string& key) {
        if (key == "siblings") {
            return read_json_field_once(source, key, siblings, read_siblings);
        }
        return source.skip_value();
    });
    if (!read) {
        return std::unexpected(read.error());
    }
    // Runs before the `siblings` check, so an error from finish is reported ahead of a missing
    // field.
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    if (!siblings && required == HfSiblings::Required) {
        return std::unexpected(source.error("missing field `siblings`"));
    }
    return siblings.value_or(std::vector<HfSibling>{});
}

}  // namespace wim_dax::models
