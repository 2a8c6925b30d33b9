/*
 * Holds the runtime's catalogue answer as plain values, nested in the same way as its JSON. A
 * model refers to its provider by the text in provider_id, not by a pointer, so the two lists can
 * disagree and users must look the provider up. The reader fills these aggregates by position, so
 * reordering members here means changing the reader too.
 */
#pragma once

// The local speech runtime's catalogue answer (`listen/catalog`) and its strict reader: one
// fault anywhere refuses the whole document.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tts/catalog/style_controls.h"

namespace wim_dax::tts::catalog {

struct RuntimeListenProviderDefinition {
    std::string id;
    std::string label;
    std::string engine_family;
    std::vector<std::string> supported_platforms;  // lower-case platform names
    std::optional<std::string> license_label;
    bool operator==(const RuntimeListenProviderDefinition&) const = default;
};

// The outer `id` is the one a model's provider_id is matched against; the nested definition
// supplies the platforms.
struct RuntimeListenProviderCatalogEntry {
    std::string id;
    std::string label;
    std::string description;
    std::string source_label;
    RuntimeListenProviderDefinition provider;
    bool operator==(const RuntimeListenProviderCatalogEntry&) const = default;
};

// A model without supports_basic_tts gets no row in the speech catalogue.
struct RuntimeListenCapabilities {
    bool supports_basic_tts = false;
    bool supports_voice_cloning = false;
    bool supports_instruction_prompt = false;
    // False also when the runtime does not mention it; the other four flags have to be stated.
    bool supports_inline_tags = false;
    bool supports_streaming = false;
    bool operator==(const RuntimeListenCapabilities&) const = default;
};

struct RuntimeListenReadiness {
    std::string status;  // "ready" and "missing" mean something, in any ASCII case
    std::string runtime_label;
    std::vector<std::string> issues;
    bool operator==(const RuntimeListenReadiness&) const = default;
};

struct RuntimeListenModelCatalogEntry {
    std::string id;
    std::string provider_id;
    std::string label;
    std::string description;
    std::string source_label;
    RuntimeListenCapabilities capabilities;
    RuntimeListenReadiness readiness;
    std::vector<std::string> supported_languages;
    std::vector<RuntimeStyleControl> style_controls;
    bool operator==(const RuntimeListenModelCatalogEntry&) const = default;
};

// An empty id leaves the choice from the settings in force, separately for provider and model.
struct RuntimeListenSelection {
    std::optional<std::string> selected_provider_id;
    std::optional<std::string> selected_model_id;
    bool operator==(const RuntimeListenSelection&) const = default;
};

// For the MLX back end this is filled from a table instead of JSON, and the selection then stays
// empty.
struct RuntimeListenCatalogResponse {
    std::vector<RuntimeListenProviderCatalogEntry> providers;
    std::vector<RuntimeListenModelCatalogEntry> models;
    RuntimeListenSelection selection;
    bool operator==(const RuntimeListenCatalogResponse&) const = default;
};

// The whole body; the failure describes the first fault, for diagnostics only.
std::expected<RuntimeListenCatalogResponse, std::string> parse_runtime_listen_catalog(
    std::string_view body);

}  // namespace wim_dax::tts::catalog
