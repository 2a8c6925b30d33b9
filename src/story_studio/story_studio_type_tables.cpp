#include "story_studio/story_studio_type_tables.h"

namespace wim_dax::story_studio {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kStoryRenderRequestFields[] = {
    {"render_id", "string"},
    {"project_id", "string?", true},
    {"title", "string"},
    {"cast", "list<StoryCastMember>"},
    {"script_text", "string"},
    {"pause_ms_between_lines", "uint32"},
    {"line_instructions", "list<StoryLineInstructionOverride>", true},
    {"audio_effect", "StoryAudioEffectPreset", true},
};

constexpr FieldRow kStoryCastMemberFields[] = {
    {"character_name", "string"},
    {"preset_id", "string"},
};

constexpr FieldRow kStoryLineInstructionOverrideFields[] = {
    {"line_number", "uint32"},
    {"style_instructions", "string"},
};

constexpr VariantRow kStoryAudioEffectPresetVariants[] = {
    {"Clean"},
    {"VoicePolish"},
    {"Radio"},
    {"WarmRoom"},
};

constexpr FieldRow kStoryRenderEnqueueResultFields[] = {
    {"render_id", "string"},
    {"queue_position", "uint32"},
};

constexpr FieldRow kCreateSpeechAudioRequestFields[] = {
    {"render_id", "string"},
    {"title", "string"},
    {"text", "string"},
    {"preset", "TtsVoicePresetInput"},
};

constexpr FieldRow kStableAudio3StatusFields[] = {
    {"installed", "bool"},   {"sfx_ready", "bool"},      {"ambience_ready", "bool"},
    {"music_ready", "bool"}, {"runtime_path", "string"}, {"message", "string"},
};

constexpr FieldRow kPrepareStableAudio3RequestFields[] = {
    {"mode", "StorySoundMode"},
};

constexpr VariantRow kStorySoundModeVariants[] = {
    {"Sfx"}, {"Ambience"}, {"Music"}, {"Song"}, {"Composition"},
};

constexpr FieldRow kCreativeAudioModelCatalogFields[] = {
    {"install_root", "string"},
    {"models", "list<CreativeAudioModelDescriptor>"},
};

constexpr FieldRow kCreativeAudioModelDescriptorFields[] = {
    {"id", "string"},
    {"label", "string"},
    {"provider", "string"},
    {"provider_id", "string"},
    {"description", "string"},
    {"source_kind", "CreativeAudioModelSourceKind"},
    {"source_url", "string"},
    {"license_label", "string"},
    {"runtime_label", "string"},
    {"size_hint_label", "string"},
    {"installed", "bool"},
    {"storage_location", "ModelStorageLocation?", true},
    {"runnable", "bool"},
    {"selected", "bool"},
    {"active", "bool"},
    {"downloadable", "bool"},
    {"recommended", "bool"},
    {"status_label", "string"},
    {"availability", "CreativeAudioAvailability"},
    {"experimental", "bool"},
    {"unavailable_reason", "string?"},
    {"modes", "list<StorySoundMode>"},
};

constexpr VariantRow kCreativeAudioModelSourceKindVariants[] = {
    {"OfficialSource"},
};

constexpr VariantRow kCreativeAudioAvailabilityVariants[] = {
    {"Ready"},
    {"Downloadable"},
    {"Blocked"},
};

constexpr FieldRow kGenerateStorySoundRequestFields[] = {
    {"render_id", "string"},
    {"project_id", "string?", true},
    {"title", "string"},
    {"prompt", "string"},
    {"model_id", "string"},
    {"mode", "StorySoundMode"},
    {"duration_seconds", "uint32"},
    {"seed", "uint32?"},
};

constexpr FieldRow kStoryAudioItemFields[] = {
    {"id", "string"},
    {"kind", "StoryAudioKind", true},
    {"project_id", "string?", true},
    {"title", "string"},
    {"script_text", "string"},
    {"line_instructions", "list<StoryLineInstructionOverride>", true},
    {"output_path", "string"},
    {"clips_path", "string?", true},
    {"created_at_ms", "int64"},
    {"duration_ms", "uint32"},
    {"line_count", "uint32"},
    {"cast_count", "uint32", true},
    {"generation_time_ms", "uint32", true},
    {"sample_rate_hz", "uint32", true},
    {"expression_tags_used", "bool", true},
    {"inline_prompt_used", "bool", true},
    {"audio_effect", "StoryAudioEffectPreset", true},
    {"sound_mode", "StorySoundMode?", true},
    {"source_model_id", "string?", true},
    {"starred", "bool"},
};

constexpr VariantRow kStoryAudioKindVariants[] = {
    {"StoryRender"},
    {"Sound"},
};

constexpr FieldRow kStoryRenderJobSummaryFields[] = {
    {"render_id", "string"},    {"title", "string"},           {"status", "string"},
    {"created_at_ms", "int64"}, {"queued_at_ms", "int64"},     {"started_at_ms", "int64?"},
    {"current_line", "uint32"}, {"total_lines", "uint32"},     {"speaker", "string?"},
    {"error", "string?"},       {"queue_position", "uint32?"},
};

constexpr FieldRow kProcessStoryAudioRequestFields[] = {
    {"id", "string"},
    {"playback_rate", "float32"},
    {"sample_rate_hz", "uint32"},
    {"audio_effect", "StoryAudioEffectPreset", true},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "StoryRenderRequest",
              .module_path = "commands::story_studio",
              .fields = kStoryRenderRequestFields},
    TypeTable{.name = "StoryCastMember",
              .module_path = "commands::story_studio",
              .fields = kStoryCastMemberFields},
    TypeTable{.name = "StoryLineInstructionOverride",
              .module_path = "commands::story_studio",
              .fields = kStoryLineInstructionOverrideFields},
    TypeTable{.name = "StoryAudioEffectPreset",
              .module_path = "commands::story_studio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kStoryAudioEffectPresetVariants},
    TypeTable{.name = "StoryRenderEnqueueResult",
              .module_path = "commands::story_studio",
              .fields = kStoryRenderEnqueueResultFields},
    TypeTable{.name = "CreateSpeechAudioRequest",
              .module_path = "commands::story_studio",
              .fields = kCreateSpeechAudioRequestFields},
    TypeTable{.name = "StableAudio3Status",
              .module_path = "commands::story_studio",
              .fields = kStableAudio3StatusFields},
    TypeTable{.name = "PrepareStableAudio3Request",
              .module_path = "commands::story_studio",
              .fields = kPrepareStableAudio3RequestFields},
    TypeTable{.name = "StorySoundMode",
              .module_path = "commands::story_studio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kStorySoundModeVariants},
    TypeTable{.name = "CreativeAudioModelCatalog",
              .module_path = "commands::story_studio",
              .fields = kCreativeAudioModelCatalogFields},
    TypeTable{.name = "CreativeAudioModelDescriptor",
              .module_path = "commands::story_studio",
              .fields = kCreativeAudioModelDescriptorFields},
    TypeTable{.name = "CreativeAudioModelSourceKind",
              .module_path = "commands::story_studio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kCreativeAudioModelSourceKindVariants},
    TypeTable{.name = "CreativeAudioAvailability",
              .module_path = "commands::story_studio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kCreativeAudioAvailabilityVariants},
    TypeTable{.name = "GenerateStorySoundRequest",
              .module_path = "commands::story_studio",
              .fields = kGenerateStorySoundRequestFields},
    TypeTable{.name = "StoryAudioItem",
              .module_path = "commands::story_studio",
              .fields = kStoryAudioItemFields},
    TypeTable{.name = "StoryAudioKind",
              .module_path = "commands::story_studio",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kStoryAudioKindVariants},
    TypeTable{.name = "StoryRenderJobSummary",
              .module_path = "commands::story_studio",
              .fields = kStoryRenderJobSummaryFields},
    TypeTable{.name = "ProcessStoryAudioRequest",
              .module_path = "commands::story_studio",
              .fields = kProcessStoryAudioRequestFields},
};

}  // namespace

std::span<const bindings::TypeTable> story_studio_type_tables() {
    return kTables;
}

}  // namespace wim_dax::story_studio
