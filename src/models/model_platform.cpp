#include "models/model_platform.h"

#include <cmath>
#include <cstdlib>

#include "platform/json/shortest_float.h"

namespace wim_dax::models {
namespace {

using Json = nlohmann::ordered_json;

std::string_view domain_name(ModelDomain domain) {
    switch (domain) {
        case ModelDomain::Stt:
            return "stt";
        case ModelDomain::Tts:
            return "tts";
        case ModelDomain::Llm:
            return "llm";
    }
    return "stt";
}

std::string_view source_kind_name(CatalogSourceKind kind) {
    return kind == CatalogSourceKind::Builtin ? "builtin" : "runtime";
}

std::string_view expressiveness_name(TtsExpressivenessMode mode) {
    switch (mode) {
        case TtsExpressivenessMode::Native:
            return "native";
        case TtsExpressivenessMode::Mapped:
            return "mapped";
        case TtsExpressivenessMode::Unsupported:
            return "unsupported";
    }
    return "unsupported";
}

std::string_view group_name(TtsControlGroup group) {
    switch (group) {
        case TtsControlGroup::Identity:
            return "identity";
        case TtsControlGroup::Tempo:
            return "tempo";
        case TtsControlGroup::Style:
            return "style";
        case TtsControlGroup::Sampler:
            return "sampler";
        case TtsControlGroup::Guidance:
            return "guidance";
        case TtsControlGroup::Steering:
            return "steering";
    }
    return "style";
}

std::string_view kind_name(TtsAdvancedControlKind kind) {
    switch (kind) {
        case TtsAdvancedControlKind::Slider:
            return "slider";
        case TtsAdvancedControlKind::Toggle:
            return "toggle";
        case TtsAdvancedControlKind::Select:
            return "select";
        case TtsAdvancedControlKind::Text:
            return "text";
    }
    return "text";
}

Json text(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// A 32-bit number as the double whose shortest text is the float's shortest text.
Json number(std::optional<float> value) {
    if (!value || !std::isfinite(*value)) {
        return nullptr;
    }
    return std::strtod(json::format_shortest(*value).c_str(), nullptr);
}

Json style_value(const settings::TtsStyleControlValue& value) {
    Json object;
    switch (value.kind()) {
        case settings::TtsStyleControlValue::Kind::Number:
            object["kind"] = "number";
            object["value"] = number(std::get<float>(value.value));
            break;
        case settings::TtsStyleControlValue::Kind::Boolean:
            object["kind"] = "boolean";
            object["value"] = std::get<bool>(value.value);
            break;
        case settings::TtsStyleControlValue::Kind::Text:
            object["kind"] = "text";
            object["value"] = std::get<std::string>(value.value);
            break;
    }
    return object;
}

Json to_json(const RuntimeRequirement& runtime) {
    Json object;
    object["id"] = runtime.id;
    object["label"] = runtime.label;
    object["engine_family"] = runtime.engine_family;
    object["auto_routed"] = runtime.auto_routed;
    return object;
}

Json to_json(const CapabilityFlags& flags) {
    Json object;
    object["downloadable"] = flags.downloadable;
    object["loadable"] = flags.loadable;
    object["local_only"] = flags.local_only;
    object["supports_translation"] = flags.supports_translation;
    object["supports_streaming"] = flags.supports_streaming;
    object["supports_voice_cloning"] = flags.supports_voice_cloning;
    object["supports_instruction_prompt"] = flags.supports_instruction_prompt;
    object["supports_inline_tags"] = flags.supports_inline_tags;
    return object;
}

Json to_json(const TtsDeliverySupport& support) {
    Json controls = Json::array();
    for (const auto& control : support.advanced_controls) {
        controls.push_back(to_json(control));
    }
    Json object;
    object["expressiveness_mode"] = expressiveness_name(support.expressiveness_mode);
    object["advanced_controls"] = std::move(controls);
    return object;
}

Json to_json(const ProviderDescriptor& provider) {
    Json object;
    object["id"] = provider.id;
    object["domain"] = domain_name(provider.domain);
    object["source_kind"] = source_kind_name(provider.source_kind);
    object["label"] = provider.label;
    object["description"] = provider.description;
    object["source_label"] = provider.source_label;
    object["source_url"] = text(provider.source_url);
    object["runtime"] = to_json(provider.runtime);
    object["available"] = provider.available;
    object["local_only"] = provider.local_only;
    object["license_label"] = text(provider.license_label);
    object["capabilities"] = to_json(provider.capabilities);
    return object;
}

Json to_json(const CatalogModelDescriptor& model) {
    Json object;
    object["id"] = model.id;
    object["provider_id"] = model.provider_id;
    object["domain"] = domain_name(model.domain);
    object["source_kind"] = source_kind_name(model.source_kind);
    object["label"] = model.label;
    object["description"] = model.description;
    object["installed"] = model.installed;
    object["selected"] = model.selected;
    object["active"] = model.active;
    object["runnable"] = model.runnable;
    object["downloadable"] = model.downloadable;
    object["source_label"] = model.source_label;
    object["source_url"] = text(model.source_url);
    object["runtime"] = to_json(model.runtime);
    object["license_label"] = text(model.license_label);
    object["locale"] = text(model.locale);
    object["supported_languages"] = model.supported_languages;
    object["readiness_status"] = text(model.readiness_status);
    object["readiness_issues"] = model.readiness_issues;
    object["capabilities"] = to_json(model.capabilities);
    object["delivery_support"] = to_json(model.delivery_support);
    serialize_optional_storage_location_field(object, model.storage_location);
    return object;
}

Json to_json(const ModelPlatformSelectionState& selection) {
    Json object;
    object["selected_stt_provider_id"] = text(selection.selected_stt_provider_id);
    object["selected_stt_model_id"] = text(selection.selected_stt_model_id);
    object["selected_llm_provider_id"] = text(selection.selected_llm_provider_id);
    object["selected_llm_model_id"] = text(selection.selected_llm_model_id);
    object["selected_tts_provider_id"] = text(selection.selected_tts_provider_id);
    object["selected_tts_model_id"] = text(selection.selected_tts_model_id);
    object["selected_tts_voice_id"] = text(selection.selected_tts_voice_id);
    object["selected_tts_profile_id"] = text(selection.selected_tts_profile_id);
    object["active_tts_provider_id"] = text(selection.active_tts_provider_id);
    object["active_tts_model_id"] = text(selection.active_tts_model_id);
    return object;
}

}  // namespace

Json to_json(const TtsAdvancedControlDescriptor& control) {
    Json options = Json::array();
    for (const auto& option : control.options) {
        Json entry;
        entry["value"] = option.value;
        entry["label"] = option.label;
        options.push_back(std::move(entry));
    }
    Json object;
    object["id"] = control.id;
    object["group"] = group_name(control.group);
    object["label"] = control.label;
    object["description"] = text(control.description);
    object["kind"] = kind_name(control.kind);
    object["min"] = number(control.min);
    object["max"] = number(control.max);
    object["step"] = number(control.step);
    object["unit"] = text(control.unit);
    object["options"] = std::move(options);
    object["default_value"] =
        control.default_value ? style_value(*control.default_value) : Json(nullptr);
    return object;
}

Json to_json(const DomainCatalog& catalog) {
    Json providers = Json::array();
    for (const auto& provider : catalog.providers) {
        providers.push_back(to_json(provider));
    }
    Json models = Json::array();
    for (const auto& model : catalog.models) {
        models.push_back(to_json(model));
    }
    Json object;
    object["providers"] = std::move(providers);
    object["models"] = std::move(models);
    return object;
}

Json to_json(const ModelPlatformOverview& overview) {
    Json object;
    object["stt"] = to_json(overview.stt);
    object["llm"] = to_json(overview.llm);
    object["tts"] = to_json(overview.tts);
    object["selection"] = to_json(overview.selection);
    return object;
}

std::expected<std::string, std::string> write_model_platform_overview(
    const ModelPlatformOverview& overview) {
    try {
        return to_json(overview).dump();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace wim_dax::models
