#include "models/models_type_tables.h"

#include "bindings/table_store.h"
#include "models/models_record_fields.h"

namespace wim_dax::models {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kModelPlatformOverviewFields[] = {
    {"stt", "DomainCatalog"},
    {"llm", "DomainCatalog"},
    {"tts", "DomainCatalog"},
    {"selection", "ModelPlatformSelectionState"},
};

constexpr FieldRow kDomainCatalogFields[] = {
    {"providers", "list<ProviderDescriptor>"},
    {"models", "list<CatalogModelDescriptor>"},
};

constexpr FieldRow kProviderDescriptorFields[] = {
    {"id", "string"},
    {"domain", "ModelDomain"},
    {"source_kind", "CatalogSourceKind"},
    {"label", "string"},
    {"description", "string"},
    {"source_label", "string"},
    {"source_url", "string?"},
    {"runtime", "RuntimeRequirement"},
    {"available", "bool"},
    {"local_only", "bool"},
    {"license_label", "string?"},
    {"capabilities", "CapabilityFlags"},
};

constexpr VariantRow kModelDomainVariants[] = {
    {"Stt"},
    {"Tts"},
    {"Llm"},
};

constexpr VariantRow kCatalogSourceKindVariants[] = {
    {"Builtin"},
    {"Runtime"},
};

constexpr FieldRow kRuntimeRequirementFields[] = {
    {"id", "string"},
    {"label", "string"},
    {"engine_family", "string"},
    {"auto_routed", "bool"},
};

constexpr FieldRow kCapabilityFlagsFields[] = {
    {"downloadable", "bool"},
    {"loadable", "bool"},
    {"local_only", "bool"},
    {"supports_translation", "bool"},
    {"supports_streaming", "bool"},
    {"supports_voice_cloning", "bool"},
    {"supports_instruction_prompt", "bool"},
    {"supports_inline_tags", "bool"},
};

constexpr FieldRow kCatalogModelDescriptorFields[] = {
    {"id", "string"},
    {"provider_id", "string"},
    {"domain", "ModelDomain"},
    {"source_kind", "CatalogSourceKind"},
    {"label", "string"},
    {"description", "string"},
    {"installed", "bool"},
    {"selected", "bool"},
    {"active", "bool"},
    {"runnable", "bool"},
    {"downloadable", "bool"},
    {"source_label", "string"},
    {"source_url", "string?"},
    {"runtime", "RuntimeRequirement"},
    {"license_label", "string?"},
    {"locale", "string?"},
    {"supported_languages", "list<string>"},
    {"readiness_status", "string?"},
    {"readiness_issues", "list<string>"},
    {"capabilities", "CapabilityFlags"},
    {"delivery_support", "TtsDeliverySupport"},
    {"storage_location", "ModelStorageLocation?", true},
};

constexpr FieldRow kTtsDeliverySupportFields[] = {
    {"expressiveness_mode", "TtsExpressivenessMode"},
    {"advanced_controls", "list<TtsAdvancedControlDescriptor>"},
};

constexpr VariantRow kTtsExpressivenessModeVariants[] = {
    {"Native"},
    {"Mapped"},
    {"Unsupported"},
};

constexpr FieldRow kTtsAdvancedControlDescriptorFields[] = {
    {"id", "string"},
    {"group", "TtsControlGroup"},
    {"label", "string"},
    {"description", "string?"},
    {"kind", "TtsAdvancedControlKind"},
    {"min", "float32?"},
    {"max", "float32?"},
    {"step", "float32?"},
    {"unit", "string?"},
    {"options", "list<TtsAdvancedControlOption>"},
    {"default_value", "TtsStyleControlValue?"},
};

constexpr VariantRow kTtsControlGroupVariants[] = {
    {"Identity"}, {"Tempo"}, {"Style"}, {"Sampler"}, {"Guidance"}, {"Steering"},
};

constexpr VariantRow kTtsAdvancedControlKindVariants[] = {
    {"Slider"},
    {"Toggle"},
    {"Select"},
    {"Text"},
};

constexpr FieldRow kTtsAdvancedControlOptionFields[] = {
    {"value", "string"},
    {"label", "string"},
};

constexpr FieldRow kModelPlatformSelectionStateFields[] = {
    {"selected_stt_provider_id", "string?"}, {"selected_stt_model_id", "string?"},
    {"selected_llm_provider_id", "string?"}, {"selected_llm_model_id", "string?"},
    {"selected_tts_provider_id", "string?"}, {"selected_tts_model_id", "string?"},
    {"selected_tts_voice_id", "string?"},    {"selected_tts_profile_id", "string?"},
    {"active_tts_provider_id", "string?"},   {"active_tts_model_id", "string?"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "ModelPlatformOverview",
              .module_path = "model_platform",
              .fields = kModelPlatformOverviewFields},
    TypeTable{
        .name = "DomainCatalog", .module_path = "model_platform", .fields = kDomainCatalogFields},
    TypeTable{.name = "ProviderDescriptor",
              .module_path = "model_platform",
              .fields = kProviderDescriptorFields},
    TypeTable{.name = "ModelDomain",
              .module_path = "model_platform",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kModelDomainVariants},
    TypeTable{.name = "CatalogSourceKind",
              .module_path = "model_platform",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kCatalogSourceKindVariants},
    TypeTable{.name = "RuntimeRequirement",
              .module_path = "model_platform",
              .fields = kRuntimeRequirementFields},
    TypeTable{.name = "CapabilityFlags",
              .module_path = "model_platform",
              .fields = kCapabilityFlagsFields},
    TypeTable{.name = "CatalogModelDescriptor",
              .module_path = "model_platform",
              .fields = kCatalogModelDescriptorFields},
    TypeTable{.name = "TtsDeliverySupport",
              .module_path = "model_platform",
              .fields = kTtsDeliverySupportFields},
    TypeTable{.name = "TtsExpressivenessMode",
              .module_path = "model_platform",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kTtsExpressivenessModeVariants},
    TypeTable{.name = "TtsAdvancedControlDescriptor",
              .module_path = "model_platform",
              .fields = kTtsAdvancedControlDescriptorFields},
    TypeTable{.name = "TtsControlGroup",
              .module_path = "model_platform",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kTtsControlGroupVariants},
    TypeTable{.name = "TtsAdvancedControlKind",
              .module_path = "model_platform",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kTtsAdvancedControlKindVariants},
    TypeTable{.name = "TtsAdvancedControlOption",
              .module_path = "model_platform",
              .fields = kTtsAdvancedControlOptionFields},
    TypeTable{.name = "ModelPlatformSelectionState",
              .module_path = "model_platform",
              .fields = kModelPlatformSelectionStateFields},
};

bindings::TableStore build_tables() {
    bindings::TableStore store;
    store.add_record<ModelInfo>();
    store.add_enum<EngineType>();
    store.add_enum<ModelStorageLocation>();
    for (const auto& table : kTables) {
        store.add(table);
    }
    return store;
}

}  // namespace

std::span<const bindings::TypeTable> models_type_tables() {
    static const bindings::TableStore tables = build_tables();
    return tables.tables();
}

}  // namespace wim_dax::models
