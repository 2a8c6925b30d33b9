/*
 * Defines plain value types that nest from the overview downwards: the overview holds one
 * catalogue per domain and the selection, a catalogue holds provider rows and model rows, and a
 * model row names its provider by `provider_id`. Provider and model rows each carry their own copy
 * of the runtime and capability records, so a change to one does not reach the other. The
 * catalogue builders fill these records and the functions at the end write them out.
 */
#pragma once

// The records of the model platform overview (every recognition, synthesis and language model
// with readiness, licence and selection) and their one JSON form.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/model_info.h"
#include "settings/voice_presets.h"

namespace wim_dax::models {

// The names in the record-fields header are paired with these values by position alone, so a
// change of order here needs the same change there: Llm = 2 goes with the third name, "llm".
enum class ModelDomain : std::uint8_t { Stt = 0, Tts = 1, Llm = 2 };
enum class CatalogSourceKind { Builtin = 0, Runtime = 1 };
enum class TtsExpressivenessMode { Native = 0, Mapped = 1, Unsupported = 2 };

// Without explicit values the enumerators count from 0, so one inserted in the middle shifts the
// later ones against their names.
enum class TtsControlGroup { Identity, Tempo, Style, Sampler, Guidance, Steering };
enum class TtsAdvancedControlKind { Slider, Toggle, Select, Text };

struct TtsAdvancedControlOption {
    std::string value;
    std::string label;
    bool operator==(const TtsAdvancedControlOption&) const = default;
};

struct TtsAdvancedControlDescriptor {
    std::string id;
    TtsControlGroup group = TtsControlGroup::Style;
    std::string label;
    std::optional<std::string> description;
    TtsAdvancedControlKind kind = TtsAdvancedControlKind::Slider;
    // Optional rather than 0, so that a control without a lower bound differs from one whose bound
    // is 0.
    std::optional<float> min;
    std::optional<float> max;
    std::optional<float> step;
    std::optional<std::string> unit;
    std::vector<TtsAdvancedControlOption> options;
    std::optional<settings::TtsStyleControlValue> default_value;
    bool operator==(const TtsAdvancedControlDescriptor&) const = default;
};

struct RuntimeRequirement {
    std::string id;
    std::string label;
    std::string engine_family;
    bool auto_routed = true;
    bool operator==(const RuntimeRequirement&) const = default;
};

// Everything is off unless a builder sets it. Builders use designated initialisers, which must
// follow the declaration order, so moving a member can stop them from compiling.
struct CapabilityFlags {
    bool downloadable = false;
    bool loadable = false;
    bool local_only = false;
    bool supports_translation = false;
    bool supports_streaming = false;
    bool supports_voice_cloning = false;
    bool supports_instruction_prompt = false;
    bool supports_inline_tags = false;
    bool operator==(const CapabilityFlags&) const = default;
};

struct TtsDeliverySupport {
    TtsExpressivenessMode expressiveness_mode = TtsExpressivenessMode::Unsupported;
    std::vector<TtsAdvancedControlDescriptor> advanced_controls;
    bool operator==(const TtsDeliverySupport&) const = default;
};

struct ProviderDescriptor {
    std::string id;
    // Defaults to recognition; a builder for another domain must set it, and forgetting to do so
    // compiles.
    ModelDomain domain = ModelDomain::Stt;
    CatalogSourceKind source_kind = CatalogSourceKind::Builtin;
    std::string label;
    std::string description;
    std::string source_label;
    std::optional<std::string> source_url;
    RuntimeRequirement runtime;
    bool available = true;
    // Starts as true, while the flag of the same name in `capabilities` starts as false; a builder
    // has to set both for them to agree.
    bool local_only = true;
    std::optional<std::string> license_label;
    CapabilityFlags capabilities;
    bool operator==(const ProviderDescriptor&) const = default;
};

struct CatalogModelDescriptor {
    std::string id;
    std::string provider_id;
    ModelDomain domain = ModelDomain::Stt;
    CatalogSourceKind source_kind = CatalogSourceKind::Builtin;
    std::string label;
    std::string description;
    bool installed = false;
    bool selected = false;
    // Stricter than `selected`: a language-model row is active only when selected and runnable,
    // and a recorded load failure clears this flag but leaves `selected`.
    bool active = false;
    bool runnable = false;
    bool downloadable = false;
    std::string source_label;
    std::optional<std::string> source_url;
    RuntimeRequirement runtime;
    std::optional<std::string> license_label;
    std::optional<std::string> locale;
    std::vector<std::string> supported_languages;
    std::optional<std::string> readiness_status;
    std::vector<std::string> readiness_issues;
    CapabilityFlags capabilities;
    TtsDeliverySupport delivery_support;
    std::optional<ModelStorageLocation> storage_location;
    bool operator==(const CatalogModelDescriptor&) const = default;
};

struct DomainCatalog {
    std::vector<ProviderDescriptor> providers;
    std::vector<CatalogModelDescriptor> models;
    bool operator==(const DomainCatalog&) const = default;
};

struct ModelPlatformSelectionState {
    std::optional<std::string> selected_stt_provider_id;
    std::optional<std::string> selected_stt_model_id;
    std::optional<std::string> selected_llm_provider_id;
    // The model name as the settings hold it, not a row id: for the row "p::m" it is "m".
    std::optional<std::string> selected_llm_model_id;
    std::optional<std::string> selected_tts_provider_id;
    std::optional<std::string> selected_tts_model_id;
    std::optional<std::string> selected_tts_voice_id;
    std::optional<std::string> selected_tts_profile_id;
    // The active pair comes from the first active synthesis row, not from the settings, so it
    // stays absent when no row is active even though a model is selected.
    std::optional<std::string> active_tts_provider_id;
    std::optional<std::string> active_tts_model_id;
    bool operator==(const ModelPlatformSelectionState&) const = default;
};

struct ModelPlatformOverview {
    DomainCatalog stt;
    DomainCatalog llm;
    DomainCatalog tts;
    ModelPlatformSelectionState selection;
    bool operator==(const ModelPlatformOverview&) const = default;
};

// Every key of every record, in declaration order; absent values as null.
nlohmann::ordered_json to_json(const TtsAdvancedControlDescriptor& control);
nlohmann::ordered_json to_json(const DomainCatalog& catalog);
nlohmann::ordered_json to_json(const ModelPlatformOverview& overview);

// The compact text; fails with the writer's message (text that is not UTF-8).
std::expected<std::string, std::string> write_model_platform_overview(
    const ModelPlatformOverview& overview);

}  // namespace wim_dax::models
