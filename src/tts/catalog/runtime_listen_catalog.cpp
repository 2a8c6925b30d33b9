/*
 * Turns the text of a catalogue answer into plain structs, with one reader function per kind of
 * JSON object. A reader keeps an optional for each member, fills it as read_json_object hands over
 * the keys, and builds its struct only after the mandatory members are known to be there. The
 * readers nest as the document does: parse_runtime_listen_catalog reads the lists through
 * read_provider and read_model, which call the readers of their inner objects. They share one
 * JsonSource, so each must consume exactly the value of its key. An error is passed up unchanged
 * through the levels, and no half-read struct is returned.
 */
#include "tts/catalog/runtime_listen_catalog.h"

#include <fmt/core.h>

#include "models/json_reading.h"
#include "platform/json/json_text_source.h"

namespace wim_dax::tts::catalog {
namespace {

using json::JsonSource;
using json::ReadResult;
using models::read_json_bool;
using models::read_json_field_once;
using models::read_json_object;
using models::read_json_string;

// Narrows the generic list reader to the one-argument form that read_json_field_once takes, so it
// can be passed by name.
ReadResult<std::vector<std::string>> read_texts(JsonSource& source) {
    return models::read_json_list(source, read_json_string);
}

// For members whose value may itself be empty; the optional in the result is the value, not a sign
// that the member was missing.
ReadResult<std::optional<std::string>> read_optional_text(JsonSource& source) {
    return models::read_json_nullable(source, read_json_string);
}

using TextFields = std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>>;

// Reads the member into the text field of its name; none when no field has that name.
std::optional<ReadResult<void>> read_text_field(JsonSource& source, const std::string& key,
                                                TextFields fields) {
    // The pairs live in a temporary of the caller's expression, so the list may be used during
    // this call but must not be kept.
    for (const auto& [name, field] : fields) {
        if (key == name) {
            // `field` points at a local optional of the calling reader, so the value lands there
            // and the return value carries only success or failure.
            return read_json_field_once(source, key, *field, read_json_string);
        }
    }
    // Nothing has been consumed from the source at this point, so the caller must still read or
    // skip the value.
    return std::nullopt;
}

// Reads the object nested under `provider` in a provider entry. Of its five members only
// license_label may be absent.
ReadResult<RuntimeListenProviderDefinition> read_definition(JsonSource& source) {
    std::optional<std::string> id, label, engine_family;
    std::optional<std::vector<std::string>> platforms;
    // Two layers: the outer optional tells whether the member occurred, the inner one is its
    // value.
    std::optional<std::optional<std::string>> license;
    auto read = read_json_object(
        source, "struct RuntimeListenProviderDefinition",
        [&](const std::string& key) -> ReadResult<void> {
            // A filled `text` means the key was one of these three, even when reading its value
            // failed; returning *text passes on either outcome.
            if (auto text = read_text_field(
                    source, key,
                    {{"id", &id}, {"label", &label}, {"engine_family", &engine_family}})) {
                return *text;
            }
            if (key == "supported_platforms") {
                return read_json_field_once(source, key, platforms, read_texts);
            }
            if (key == "license_label") {
                return read_json_field_once(source, key, license, read_optional_text);
            }
            // Unknown members are stepped over, so a runtime may add members without its answer
            // being refused. Without the skip, the next key would be looked for in the middle of
            // this value.
            return source.skip_value();
        });
    // Comes before the check for missing members: after a failed read some optionals are empty
    // only because reading stopped, and the first fault is the one to report.
    if (!read) {
        return std::unexpected(read.error());
    }
    // Makes the dereferences below valid. It tests presence, not content, so an empty list of
    // platforms counts as present.
    if (auto complete =
            models::require_json_fields(source, {{id.has_value(), "id"},
                                                 {label.has_value(), "label"},
                                                 {engine_family.has_value(), "engine_family"},
                                                 {platforms.has_value(), "supported_platforms"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // The values are given by position and must follow the order of the struct's members. The two
    // layers of the licence collapse here: an absent member and an empty value both give nullopt,
    // while a text stays that text.
    return RuntimeListenProviderDefinition{std::move(*id), std::move(*label),
                                           std::move(*engine_family), std::move(*platforms),
                                           license.value_or(std::nullopt)};
}

// All five members are mandatory. `id` and `label` occur here and again in the nested definition
// and are kept separately; speech_catalog.cpp matches models and providers by the outer id.
ReadResult<RuntimeListenProviderCatalogEntry> read_provider(JsonSource& source) {
    std::optional<std::string> id, label, description, source_label;
    std::optional<RuntimeListenProviderDefinition> definition;
    auto read = read_json_object(
        source, "struct RuntimeListenProviderCatalogEntry",
        [&](const std::string& key) -> ReadResult<void> {
            if (auto text = read_text_field(source, key,
                                            {{"id", &id},
                                             {"label", &label},
                                             {"description", &description},
                                             {"source_label", &source_label}})) {
                return *text;
            }
            if (key == "provider") {
                // The nested reader takes the whole inner object from the same source, after which
                // this loop goes on with the next key of the entry.
                return read_json_field_once(source, key, definition, read_definition);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto complete =
            models::require_json_fields(source, {{id.has_value(), "id"},
                                                 {label.has_value(), "label"},
                                                 {description.has_value(), "description"},
                                                 {source_label.has_value(), "source_label"},
                                                 {definition.has_value(), "provider"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    return RuntimeListenProviderCatalogEntry{std::move(*id), std::move(*label),
                                             std::move(*description), std::move(*source_label),
                                             std::move(*definition)};
}

// Four of the flags must be stated by the runtime; only supports_inline_tags may be left out.
ReadResult<RuntimeListenCapabilities> read_capabilities(JsonSource& source) {
    std::optional<bool> basic, cloning, instruction, inline_tags, streaming;
    auto read = read_json_object(
        source, "struct RuntimeListenCapabilities",
        [&](const std::string& key) -> ReadResult<void> {
            if (key == "supports_basic_tts") {
                return read_json_field_once(source, key, basic, read_json_bool);
            }
            if (key == "supports_voice_cloning") {
                return read_json_field_once(source, key, cloning, read_json_bool);
            }
            if (key == "supports_instruction_prompt") {
                return read_json_field_once(source, key, instruction, read_json_bool);
            }
            if (key == "supports_inline_tags") {
                return read_json_field_once(source, key, inline_tags, read_json_bool);
            }
            if (key == "supports_streaming") {
                return read_json_field_once(source, key, streaming, read_json_bool);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    // supports_inline_tags is not listed, because its absence has a default below.
    if (auto complete = models::require_json_fields(
            source, {{basic.has_value(), "supports_basic_tts"},
                     {cloning.has_value(), "supports_voice_cloning"},
                     {instruction.has_value(), "supports_instruction_prompt"},
                     {streaming.has_value(), "supports_streaming"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // Five values of the same type are given by position, so two swapped ones would compile and
    // silently exchange capabilities. An absent supports_inline_tags becomes false.
    return RuntimeListenCapabilities{*basic, *cloning, *instruction, inline_tags.value_or(false),
                                     *streaming};
}

// All three members are mandatory, but the status is kept as plain text and not compared with
// known words, so an unfamiliar status does not refuse the document.
ReadResult<RuntimeListenReadiness> read_readiness(JsonSource& source) {
    std::optional<std::string> status, runtime_label;
    std::optional<std::vector<std::string>> issues;
    auto read = read_json_object(
        source, "struct RuntimeListenReadiness", [&](const std::string& key) -> ReadResult<void> {
            if (auto text = read_text_field(
                    source, key, {{"status", &status}, {"runtime_label", &runtime_label}})) {
                return *text;
            }
            if (key == "issues") {
                return read_json_field_once(source, key, issues, read_texts);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto complete =
            models::require_json_fields(source, {{status.has_value(), "status"},
                                                 {runtime_label.has_value(), "runtime_label"},
                                                 {issues.has_value(), "issues"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    return RuntimeListenReadiness{std::move(*status), std::move(*runtime_label),
                                  std::move(*issues)};
}

// Eight of the nine members are mandatory; style_controls may be absent. Whether provider_id names
// a listed provider is not checked here: build_speech_runtime_catalog leaves out a model whose
// provider it does not find.
ReadResult<RuntimeListenModelCatalogEntry> read_model(JsonSource& source) {
    std::optional<std::string> id, provider_id, label, description, source_label;
    std::optional<RuntimeListenCapabilities> capabilities;
    std::optional<RuntimeListenReadiness> readiness;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::vector<RuntimeStyleControl>> controls;
    auto read = read_json_object(
        source, "struct RuntimeListenModelCatalogEntry",
        [&](const std::string& key) -> ReadResult<void> {
            if (auto text = read_text_field(source, key,
                                            {{"id", &id},
                                             {"provider_id", &provider_id},
                                             {"label", &label},
                                             {"description", &description},
                                             {"source_label", &source_label}})) {
                return *text;
            }
            if (key == "capabilities") {
                return read_json_field_once(source, key, capabilities, read_capabilities);
            }
            if (key == "readiness") {
                return read_json_field_once(source, key, readiness, read_readiness);
            }
            if (key == "supported_languages") {
                return read_json_field_once(source, key, languages, read_texts);
            }
            if (key == "style_controls") {
                // read_runtime_style_controls yields the whole list, so unlike the lists of text
                // it needs no read_json_list around it.
                return read_json_field_once(source, key, controls, read_runtime_style_controls);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto complete =
            models::require_json_fields(source, {{id.has_value(), "id"},
                                                 {provider_id.has_value(), "provider_id"},
                                                 {label.has_value(), "label"},
                                                 {description.has_value(), "description"},
                                                 {source_label.has_value(), "source_label"},
                                                 {capabilities.has_value(), "capabilities"},
                                                 {readiness.has_value(), "readiness"},
                                                 {languages.has_value(), "supported_languages"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // The first five values are all strings given by position, so their order must match the
    // struct. An absent style_controls becomes an empty list, the same result as a list without
    // entries.
    return RuntimeListenModelCatalogEntry{std::move(*id),
                                          std::move(*provider_id),
                                          std::move(*label),
                                          std::move(*description),
                                          std::move(*source_label),
                                          *capabilities,
                                          std::move(*readiness),
                                          std::move(*languages),
                                          controls.value_or(std::vector<RuntimeStyleControl>{})};
}

// Neither member is mandatory, hence no check for missing ones: an object without members gives a
// selection with two empty ids. The `selection` object itself must still be present in the answer.
ReadResult<RuntimeListenSelection> read_selection(JsonSource& source) {
    std::optional<std::optional<std::string>> provider, model;
    auto read = read_json_object(
        source, "struct RuntimeListenSelection", [&](const std::string& key) -> ReadResult<void> {
            if (key == "selected_provider_id") {
                return read_json_field_once(source, key, provider, read_optional_text);
            }
            if (key == "selected_model_id") {
                return read_json_field_once(source, key, model, read_optional_text);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    return RuntimeListenSelection{provider.value_or(std::nullopt), model.value_or(std::nullopt)};
}

}  // namespace

// Entry point of the readers: either the complete answer or the text of one error comes back.
std::expected<RuntimeListenCatalogResponse, std::string> parse_runtime_listen_catalog(
    std::string_view body) {
    json::JsonTextSource source(body);
    std::optional<std::vector<RuntimeListenProviderCatalogEntry>> providers;
    std::optional<std::vector<RuntimeListenModelCatalogEntry>> model_entries;
    std::optional<RuntimeListenSelection> selection;
    auto read = read_json_object(
        source, "struct RuntimeListenCatalogResponse",
        [&](const std::string& key) -> ReadResult<void> {
            if (key == "providers") {
                // The lambda binds the element reader, because read_json_field_once passes its
                // reader nothing but the source.
                return read_json_field_once(source, key, providers, [](JsonSource& s) {
                    return models::read_json_list(s, read_provider);
                });
            }
            if (key == "models") {
                return read_json_field_once(source, key, model_entries, [](JsonSource& s) {
                    return models::read_json_list(s, read_model);
                });
            }
            if (key == "selection") {
                return read_json_field_once(source, key, selection, read_selection);
            }
            return source.skip_value();
        });
    if (!read) {
        return std::unexpected(read.error());
    }
    if (auto complete = models::require_json_fields(source, {{providers.has_value(), "providers"},
                                                             {model_entries.has_value(), "models"},
                                                             {selection.has_value(), "selection"}});
        !complete) {
        return std::unexpected(complete.error());
    }
    // The object ends at its closing brace; this last step covers the rest of the text, and its
    // failure refuses the answer even though all members were read.
    if (auto finished = source.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    return RuntimeListenCatalogResponse{std::move(*providers), std::move(*model_entries),
                                        std::move(*selection)};
}

}  // namespace wim_dax::tts::catalog
