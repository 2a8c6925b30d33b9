/*
 * Parses manifest text into the list of clips, checking its structure strictly. The field tables
 * drive everything: record_values uses them to find and type-check the values of a record, and the
 * duplicate check uses them to decide which repeated keys matter. Inside, problems are thrown by
 * refuse, and parse_regression_manifest turns them into the error string, so one bad entry refuses
 * the whole manifest.
 */
#include "cli/regression/regression_manifest.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace wim_dax::cli::regression {
namespace {

using nlohmann::json;

enum class Kind { Text, Count, Number, Object, Array };

struct Field {
    std::string_view name;
    Kind kind;
};

// The order in these tables is part of the format, because records written as arrays are matched
// by position. Their sizes are also the exact lengths such arrays must have.
constexpr std::array<Field, 2> kManifestFields{
    {{"metadata", Kind::Object}, {"entries", Kind::Array}}};
constexpr std::array<Field, 5> kMetadataFields{{{"dataset_id", Kind::Text},
                                                {"dataset_url", Kind::Text},
                                                {"license", Kind::Text},
                                                {"generated_at", Kind::Text},
                                                {"clip_count", Kind::Count}}};
constexpr std::array<Field, 8> kEntryFields{{{"id", Kind::Text},
                                             {"audio_path", Kind::Text},
                                             {"expected_text", Kind::Text},
                                             {"source_relpath", Kind::Text},
                                             {"duration_secs", Kind::Number},
                                             {"speaker_id", Kind::Text},
                                             {"chapter_id", Kind::Text},
                                             {"utterance_id", Kind::Text}}};

[[noreturn]] void refuse(std::string message) {
    throw std::runtime_error(std::move(message));
}

bool has_kind(const json& value, Kind kind) {
    switch (kind) {
        case Kind::Text:
            return value.is_string();
        // Accepts 12 but neither -1 nor 12.0, which nlohmann stores as signed and floating-point
        // numbers.
        case Kind::Count:
            return value.is_number_unsigned();
        case Kind::Number:
            return value.is_number();
        case Kind::Object:
            // An array passes as well, since a nested record may be written in either form;
            // record_values then checks its length.
            return value.is_object() || value.is_array();
        case Kind::Array:
            return value.is_array();
    }
    return false;
}

// The record's values in field order, from either of its two written forms.
template <std::size_t N>
std::array<const json*, N> record_values(const json& record, const std::array<Field, N>& fields) {
    // The pointers refer into `record`, so the parsed document must outlive them.
    std::array<const json*, N> values{};
    if (record.is_array()) {
        if (record.size() != N) {
            refuse(fmt::format("invalid length {}, expected {} values", record.size(), N));
        }
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = &record[i];
        }
    } else if (record.is_object()) {
        for (std::size_t i = 0; i < N; ++i) {
            const auto found = record.find(fields[i].name);
            if (found == record.end()) {
                refuse(fmt::format("missing field `{}`", fields[i].name));
            }
            values[i] = &*found;
        }
    } else {
        refuse("expected a record");
    }
    // Types are checked only once all values have been found, so a missing field is reported ahead
    // of a wrong type.
    for (std::size_t i = 0; i < N; ++i) {
        if (!has_kind(*values[i], fields[i].kind)) {
            refuse(fmt::format("invalid type for `{}`", fields[i].name));
        }
    }
    return values;
}

RegressionEntry read_entry(const json& record) {
    const auto values = record_values(record, kEntryFields);
    // The indices are positions in kEntryFields, so reordering that table means changing them too.
    // The fields not read here, such as source_relpath at index 3, must still be present with the
    // right type.
    return {.id = values[0]->get<std::string>(),
            .audio_path = values[1]->get<std::string>(),
            .expected_text = values[2]->get<std::string>(),
            .duration_secs = values[4]->get<float>()};
}

bool is_field_name(std::string_view name) {
    const auto in = [&](const auto& fields) {
        return std::ranges::find(fields, name, &Field::name) != fields.end();
    };
    return in(kManifestFields) || in(kMetadataFields) || in(kEntryFields);
}

// nlohmann keeps the last of repeated keys; the callback sees every key of every object. Keys
// that are skipped anyway may repeat.
json parse_refusing_duplicates(std::string_view text) {
    // One set of keys for each object still open, innermost last. Keys are compared only within
    // their own object, so every entry can have its own "id".
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open_objects.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            open_objects.pop_back();
        } else if (event == json::parse_event_t::key && !open_objects.empty()) {
            const auto& key = parsed.get_ref<const std::string&>();
            // is_field_name looks through all three tables without regard to depth, so a repeated
            // "id" is refused even inside an object that is otherwise skipped.
            if (!open_objects.back().insert(key).second && is_field_name(key)) {
                // Keeps the first duplicate found. It is reported after parsing, so malformed JSON
                // takes precedence.
                duplicate = duplicate.value_or(key);
            }
        }
        // Returning true keeps each value; the callback only watches.
        return true;
    };
    // The final false turns parse exceptions off, and a syntax error comes back as a discarded
    // value.
    json value = json::parse(text, watch, false);
    if (value.is_discarded()) {
        refuse("the manifest is not JSON");
    }
    if (duplicate) {
        refuse(fmt::format("duplicate field `{}`", *duplicate));
    }
    return value;
}

}  // namespace

std::expected<std::vector<RegressionEntry>, std::string> parse_regression_manifest(
    std::string_view text) {
    try {
        const json manifest = parse_refusing_duplicates(text);
        const auto parts = record_values(manifest, kManifestFields);
        // Called only for its checks; the returned pointers are not needed.
        record_values(*parts[0], kMetadataFields);
        std::vector<RegressionEntry> entries;
        for (const auto& record : *parts[1]) {
            entries.push_back(read_entry(record));
        }
        // An empty entries array is accepted and gives an empty list.
        return entries;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace wim_dax::cli::regression
