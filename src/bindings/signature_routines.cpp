#include "bindings/signature_routines.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "actions/route_record_fields.h"
#include "app/storage/model_storage_record_fields.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "bindings/command_signature.h"
#include "commands/audio/audio_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "history/subtitles_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "models/models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/record_fields.h"
#include "shortcut/shortcut_record_fields.h"
#include "text_rules/text_rules_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings {
namespace {

using commands::router::Signature;
using Done = std::expected<void, std::string>;
template <typename T>
using Fallible = std::expected<T, std::string>;
using Text = std::string;
using NullableText = std::optional<Text>;
template <typename T>
using List = std::vector<T>;
using Path = std::filesystem::path;
using Profile = tts::TtsVoiceProfileDescriptor;
using Preset = settings::TtsVoicePreset;
using PresetInput = settings::TtsVoicePresetInput;
using PostProcessResult = text_rules::PostProcessResult;

using Routine = std::expected<RowShapes, std::string> (*)(std::span<const std::string_view>);

template <typename S>
std::expected<RowShapes, std::string> shapes_of(std::span<const std::string_view> keys) {
    if (keys.size() != S::kArity) {
        return std::unexpected("the row names " + std::to_string(keys.size()) +
                               " argument keys for a routine of " + std::to_string(S::kArity));
    }
    return RowShapes{S::arguments_over(keys), S::result()};
}

constexpr std::pair<Signature, Routine> kRoutines[] = {
    {Signature::FlagSetter, shapes_of<CommandSignature<Done(bool)>>},
    {Signature::Float32Setter, shapes_of<CommandSignature<Done(float)>>},
    {Signature::TextSetter, shapes_of<CommandSignature<Done(Text)>>},
    {Signature::FilePathSetter, shapes_of<CommandSignature<Done(std::filesystem::path)>>},
    {Signature::NullableTextSetter, shapes_of<CommandSignature<Done(NullableText)>>},
    {Signature::TextListSetter, shapes_of<CommandSignature<Done(std::vector<Text>)>>},
    {Signature::Uint32Setter, shapes_of<CommandSignature<Done(std::uint32_t)>>},
    {Signature::TwoTextSetter, shapes_of<CommandSignature<Done(Text, Text)>>},
    {Signature::NoArguments, shapes_of<CommandSignature<Done()>>},
    {Signature::TextResult, shapes_of<CommandSignature<Fallible<Text>()>>},
    {Signature::TextOfText, shapes_of<CommandSignature<Fallible<Text>(Text)>>},
    {Signature::TextOfTwoTexts, shapes_of<CommandSignature<Fallible<Text>(Text, Text)>>},
    {Signature::TextOfTextAndBytes,
     shapes_of<CommandSignature<Fallible<Text>(Text, std::vector<std::uint8_t>)>>},
    {Signature::NullableTextResult, shapes_of<CommandSignature<Fallible<NullableText>()>>},
    {Signature::NullableTextOfText, shapes_of<CommandSignature<Fallible<NullableText>(Text)>>},
    {Signature::NullableTextOfNullableText,
     shapes_of<CommandSignature<Fallible<NullableText>(NullableText)>>},
    {Signature::FlagResult, shapes_of<CommandSignature<Fallible<bool>()>>},
    {Signature::FlagOfTwoTexts, shapes_of<CommandSignature<Fallible<bool>(Text, Text)>>},
    {Signature::SizeOfText, shapes_of<CommandSignature<Fallible<Size>(Text)>>},
    {Signature::StorageStatus,
     shapes_of<CommandSignature<Fallible<app::ExternalModelStorageStatus>()>>},
    {Signature::Settings, shapes_of<CommandSignature<Fallible<settings::AppSettings>()>>},
    {Signature::SubtitleExport, shapes_of<CommandSignature<Fallible<Size>(
                                    std::vector<history::TimedSegment>, std::filesystem::path)>>},
    {Signature::BindingOfTwoTexts,
     shapes_of<CommandSignature<Fallible<shortcut::BindingResponse>(Text, Text)>>},
    {Signature::BindingOfText,
     shapes_of<CommandSignature<Fallible<shortcut::BindingResponse>(Text)>>},
    {Signature::KeyboardImplementation,
     shapes_of<CommandSignature<Fallible<shortcut::ImplementationChangeResult>(Text)>>},
    {Signature::PromptOfTwoTexts,
     shapes_of<CommandSignature<Fallible<settings::LLMPrompt>(Text, Text)>>},
    {Signature::ThreeTextSetter, shapes_of<CommandSignature<Done(Text, Text, Text)>>},
    {Signature::DictionarySetter,
     shapes_of<CommandSignature<Done(List<settings::DictionaryEntry>)>>},
    {Signature::ToneDefinitionsSetter,
     shapes_of<CommandSignature<Done(List<settings::ToneDefinition>)>>},
    {Signature::SnippetsSetter, shapes_of<CommandSignature<Done(List<settings::Snippet>)>>},
    {Signature::LogLevelSetter, shapes_of<CommandSignature<Done(settings::LogLevel)>>},
    {Signature::RouteDebugOfText,
     shapes_of<CommandSignature<Fallible<actions::PostProcessRouteDebug>(Text)>>},
    {Signature::ScreenContextDiagnostics,
     shapes_of<CommandSignature<Fallible<screen_context::ScreenContextDiagnostics>()>>},
    {Signature::FrontApp, shapes_of<CommandSignature<Fallible<text_rules::ActiveAppContext>()>>},
    {Signature::PreviewOfTextAndNullable,
     shapes_of<CommandSignature<Fallible<PostProcessResult>(Text, NullableText)>>},
    {Signature::PreviewOfTwoTexts,
     shapes_of<CommandSignature<Fallible<PostProcessResult>(Text, Text)>>},
    {Signature::TextListOfText, shapes_of<CommandSignature<Fallible<List<Text>>(Text)>>},
    {Signature::TextListResult, shapes_of<CommandSignature<Fallible<List<Text>>()>>},
    {Signature::TextMapSetter, shapes_of<CommandSignature<Done(std::map<Text, Text>)>>},
    {Signature::BytesResult, shapes_of<CommandSignature<Fallible<List<std::uint8_t>>()>>},
    {Signature::ModelPlatformOverview,
     shapes_of<CommandSignature<Fallible<models::ModelPlatformOverview>()>>},
    {Signature::UnloadTimeoutSetter,
     shapes_of<CommandSignature<Done(settings::ModelUnloadTimeout)>>},
    {Signature::ModelLoadStatus,
     shapes_of<CommandSignature<Fallible<commands::file_transcription::ModelLoadStatus>()>>},
    {Signature::CustomSounds,
     shapes_of<CommandSignature<audio_toolkit::recording::CustomSounds()>>},
    {Signature::AudioDevices,
     shapes_of<CommandSignature<Fallible<List<commands::audio::AudioDevice>>()>>},
    {Signature::WatchFolders,
     shapes_of<CommandSignature<Fallible<List<settings::WatchFolderConfig>>()>>},
    {Signature::AddWatchFolder, shapes_of<CommandSignature<Fallible<settings::WatchFolderConfig>(
                                    Path, settings::WatchFolderOutputFormat, bool)>>},
    {Signature::WatchFolderFiles,
     shapes_of<CommandSignature<
         Fallible<List<commands::file_transcription::WatchFolderExistingFile>>(Text)>>},
    {Signature::TranscribeWatchFolderFiles,
     shapes_of<CommandSignature<Fallible<std::uint32_t>(Text, List<Path>)>>},
    {Signature::TextAndFlagSetter, shapes_of<CommandSignature<Done(Text, bool)>>},
    {Signature::WatchFolderFormatSetter,
     shapes_of<CommandSignature<Done(Text, settings::WatchFolderOutputFormat)>>},
    {Signature::WriteRules, shapes_of<CommandSignature<Fallible<List<settings::WriteRule>>()>>},
    {Signature::UpsertWriteRule,
     shapes_of<CommandSignature<Fallible<settings::WriteRule>(settings::WriteRule)>>},
    {Signature::ResolveWriteRule,
     shapes_of<CommandSignature<Fallible<std::optional<text_rules::ResolvedWriteRule>>(
         NullableText, NullableText, NullableText)>>},
    {Signature::InstalledApps,
     shapes_of<CommandSignature<Fallible<List<commands::installed_apps::InstalledApp>>()>>},
    {Signature::TextAndNullableTextSetter, shapes_of<CommandSignature<Done(Text, NullableText)>>},
    {Signature::Models, shapes_of<CommandSignature<Fallible<List<models::ModelInfo>>()>>},
    {Signature::ModelOfText,
     shapes_of<CommandSignature<Fallible<std::optional<models::ModelInfo>>(Text)>>},
    {Signature::Voices, shapes_of<CommandSignature<Fallible<List<tts::VoiceInfo>>()>>},
    {Signature::VoicesForSelection,
     shapes_of<CommandSignature<Fallible<List<tts::VoiceInfo>>(Text, NullableText)>>},
    {Signature::VoiceProfiles, shapes_of<CommandSignature<Fallible<List<Profile>>()>>},
    {Signature::CreateVoiceProfile,
     shapes_of<CommandSignature<Fallible<Profile>(Text, NullableText, NullableText)>>},
    {Signature::ImportVoiceProfileSample,
     shapes_of<CommandSignature<Fallible<Profile>(Text, Text, NullableText)>>},
    {Signature::VoiceProfileOfText, shapes_of<CommandSignature<Fallible<Profile>(Text)>>},
    {Signature::VoiceProfileOfTextAndFlag,
     shapes_of<CommandSignature<Fallible<Profile>(Text, bool)>>},
    {Signature::VoicePresets, shapes_of<CommandSignature<Fallible<List<Preset>>()>>},
    {Signature::CreateVoicePreset, shapes_of<CommandSignature<Fallible<Preset>(PresetInput)>>},
    {Signature::UpdateVoicePreset,
     shapes_of<CommandSignature<Fallible<Preset>(Text, PresetInput)>>},
    {Signature::VoicePresetOfText, shapes_of<CommandSignature<Fallible<Preset>(Text)>>},
};

std::vector<std::string_view> split_keys(std::string_view keys) {
    std::vector<std::string_view> list;
    while (!keys.empty()) {
        const auto end = keys.find("; ");
        list.push_back(keys.substr(0, end));
        keys = end == std::string_view::npos ? std::string_view{} : keys.substr(end + 2);
    }
    return list;
}

}  // namespace

std::expected<RowShapes, std::string> signature_shapes(Signature signature, std::string_view keys) {
    for (const auto& [named, routine] : kRoutines) {
        if (named == signature) {
            return routine(split_keys(keys));
        }
    }
    return std::unexpected(std::string("the row names no signature routine"));
}

}  // namespace wim_dax::bindings
