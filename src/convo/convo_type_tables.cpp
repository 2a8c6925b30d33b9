#include "convo/convo_type_tables.h"

namespace wim_dax::convo {
namespace {

using bindings::FieldRow;
using bindings::RenameRule;
using bindings::TypeKind;
using bindings::TypeTable;
using bindings::VariantRow;

constexpr FieldRow kConvoAvailabilityFields[] = {
    {"available", "bool"},
    {"reason", "string?"},
    {"helper_running", "bool"},
};

constexpr VariantRow kConvoModeVariants[] = {
    {"Selection"},
    {"SettingsCoach"},
    {"FilesContext"},
};

constexpr FieldRow kConvoSessionStateFields[] = {
    {"session_id", "string"},
    {"mode", "ConvoMode"},
    {"transcript", "list<ConvoTranscriptItem>"},
    {"context_description", "string"},
    {"voice_id", "string"},
    {"speak_replies", "bool"},
    {"context_items", "list<ConvoContextItem>"},
    {"suggested_actions", "list<ConvoActionSuggestion>"},
};

constexpr FieldRow kConvoTranscriptItemFields[] = {
    {"id", "string"},           {"role", "string"},    {"text", "string"},
    {"timestamp_ms", "uint64"}, {"has_audio", "bool"},
};

constexpr FieldRow kConvoContextItemFields[] = {
    {"id", "string"},      {"label", "string"},    {"source_type", "string"},
    {"content", "string"}, {"char_count", "size"},
};

constexpr FieldRow kConvoActionSuggestionFields[] = {
    {"action_type", "string"},
    {"label", "string"},
    {"payload", "string"},
};

constexpr FieldRow kConvoTurnResponseFields[] = {
    {"user_text", "string?"},
    {"assistant_text", "string"},
    {"audio_base64", "string?"},
    {"session_id", "string"},
    {"suggested_actions", "list<ConvoActionSuggestion>"},
};

constexpr FieldRow kSettingsCatalogEntryFields[] = {
    {"key", "string"},           {"label", "string"},    {"description", "string"},
    {"current_value", "string"}, {"category", "string"}, {"setting_section", "string"},
};

constexpr FieldRow kConvoAudioCaptureStatusFields[] = {
    {"capturing", "bool"},
};

constexpr TypeTable kTables[] = {
    TypeTable{
        .name = "ConvoAvailability", .module_path = "convo", .fields = kConvoAvailabilityFields},
    TypeTable{.name = "ConvoMode",
              .module_path = "convo",
              .kind = TypeKind::Enum,
              .rename_all = RenameRule::SnakeCase,
              .variants = kConvoModeVariants},
    TypeTable{
        .name = "ConvoSessionState", .module_path = "convo", .fields = kConvoSessionStateFields},
    TypeTable{.name = "ConvoTranscriptItem",
              .module_path = "convo",
              .fields = kConvoTranscriptItemFields},
    TypeTable{
        .name = "ConvoContextItem", .module_path = "convo", .fields = kConvoContextItemFields},
    TypeTable{.name = "ConvoActionSuggestion",
              .module_path = "convo",
              .fields = kConvoActionSuggestionFields},
    TypeTable{
        .name = "ConvoTurnResponse", .module_path = "convo", .fields = kConvoTurnResponseFields},
    TypeTable{.name = "SettingsCatalogEntry",
              .module_path = "convo",
              .fields = kSettingsCatalogEntryFields},
    TypeTable{.name = "ConvoAudioCaptureStatus",
              .module_path = "convo",
              .docs = "Status of the convo audio capture.",
              .fields = kConvoAudioCaptureStatusFields},
};

}  // namespace

std::span<const bindings::TypeTable> convo_type_tables() {
    return kTables;
}

}  // namespace wim_dax::convo
