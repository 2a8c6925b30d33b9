/*
 * Finds the argument and result shapes of a command row from its Signature and its text of
 * argument keys. signature_shapes scans kRoutines for the signature, splits the keys and calls the
 * routine stored there, an instance of shapes_of for one C++ function type. The number of keys is
 * checked on each call, while the table itself is checked at compile time by
 * routines_match_their_rows. The only shared state is the constant table.
 */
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
#include "commands/denoise/denoise_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "file_transcription/demucs_record_fields.h"
#include "history/subtitles_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "models/models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/record_fields.h"
#include "shortcut/shortcut_record_fields.h"
#include "text_rules/text_rules_record_fields.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::bindings {
namespace {

using commands::router::Signature;
using Done = std::expected<void, std::string>;
// The result of a command that can fail with a text; Done is the same without a value. In
// kRoutines only the CustomSounds entry returns a plain type instead of one of these two.
template <typename T>
using Fallible = std::expected<T, std::string>;
using Text = std::string;
using NullableText = std::optional<Text>;
// A plain alias, so List<std::uint8_t> and std::vector<std::uint8_t> are one type, as are Path and
// std::filesystem::path. The table uses both spellings with no difference in meaning.
template <typename T>
using List = std::vector<T>;
using Path = std::filesystem::path;
using Profile = tts::TtsVoiceProfileDescriptor;
using Preset = settings::TtsVoicePreset;
using PresetInput = settings::TtsVoicePresetInput;
using PostProcessResult = text_rules::PostProcessResult;

using Routine = std::expected<RowShapes, std::string> (*)(std::span<const std::string_view>);

// S is a CommandSignature over a function type. Each S makes its own function, but all of them
// share the parameters and return type of Routine, which is what lets one table point to them.
template <typename S>
std::expected<RowShapes, std::string> shapes_of(std::span<const std::string_view> keys) {
    // Holds the row's own text to the routine, which the compile-time check cannot do because it
    // never sees the keys. Two keys given for the FlagSetter routine, which takes one bool, end
    // here with both numbers in the message. It runs first so that arguments_over gets exactly
    // kArity keys.
    if (keys.size() != S::kArity) {
        return std::unexpected("the row names " + std::to_string(keys.size()) +
                               " argument keys for a routine of " + std::to_string(S::kArity));
    }
    // The keys go into the arguments only; the result shape comes from S alone.
    return RowShapes{S::arguments_over(keys), S::result()};
}

// The arity is stored beside the pointer because S can no longer be recovered once shapes_of<S>
// has become a plain Routine, and the compile-time check needs the count.
struct RoutineEntry {
    Signature signature;
    Routine routine;
    std::size_t arity;
};

// Takes the routine and the arity from the same S, so these two cannot drift apart. The signature
// is the one part paired by hand, and that pairing is what routines_match_their_rows looks at.
template <typename S>
constexpr RoutineEntry entry(Signature signature) {
    return RoutineEntry{signature, shapes_of<S>, S::kArity};
}

// Binds each Signature to the C++ parameter and result types its commands have. The order of the
// entries does not matter, since lookup compares signatures and duplicates do not build. The
// compile-time check compares the number of parameters, not their types: Done(bool) and Done(Text)
// both count one, so the types in a new entry have to be matched to the command with care.
constexpr RoutineEntry kRoutines[] = {
    entry<CommandSignature<Done(bool)>>(Signature::FlagSetter),
    entry<CommandSignature<Done(float)>>(Signature::Float32Setter),
    entry<CommandSignature<Done(Text)>>(Signature::TextSetter),
    entry<CommandSignature<Done(std::filesystem::path)>>(Signature::FilePathSetter),
    entry<CommandSignature<Done(NullableText)>>(Signature::NullableTextSetter),
    entry<CommandSignature<Done(std::vector<Text>)>>(Signature::TextListSetter),
    entry<CommandSignature<Done(std::uint32_t)>>(Signature::Uint32Setter),
    entry<CommandSignature<Done(Text, Text)>>(Signature::TwoTextSetter),
    entry<CommandSignature<Done()>>(Signature::NoArguments),
    entry<CommandSignature<Fallible<Text>()>>(Signature::TextResult),
    entry<CommandSignature<Fallible<Text>(Text)>>(Signature::TextOfText),
    entry<CommandSignature<Fallible<Text>(Text, Text)>>(Signature::TextOfTwoTexts),
    entry<CommandSignature<Fallible<Text>(Text, std::vector<std::uint8_t>)>>(
        Signature::TextOfTextAndBytes),
    entry<CommandSignature<Fallible<NullableText>()>>(Signature::NullableTextResult),
    entry<CommandSignature<Fallible<NullableText>(Text)>>(Signature::NullableTextOfText),
    entry<CommandSignature<Fallible<NullableText>(NullableText)>>(
        Signature::NullableTextOfNullableText),
    entry<CommandSignature<Fallible<bool>()>>(Signature::FlagResult),
    entry<CommandSignature<Fallible<bool>(Text, Text)>>(Signature::FlagOfTwoTexts),
    entry<CommandSignature<Fallible<Size>(Text)>>(Signature::SizeOfText),
    entry<CommandSignature<Fallible<app::ExternalModelStorageStatus>()>>(Signature::StorageStatus),
    entry<CommandSignature<Fallible<settings::AppSettings>()>>(Signature::Settings),
    entry<CommandSignature<Fallible<Size>(std::vector<history::TimedSegment>,
                                          std::filesystem::path)>>(Signature::SubtitleExport),
    entry<CommandSignature<Fallible<shortcut::BindingResponse>(Text, Text)>>(
        Signature::BindingOfTwoTexts),
    entry<CommandSignature<Fallible<shortcut::BindingResponse>(Text)>>(Signature::BindingOfText),
    entry<CommandSignature<Fallible<shortcut::ImplementationChangeResult>(Text)>>(
        Signature::KeyboardImplementation),
    entry<CommandSignature<Fallible<settings::LLMPrompt>(Text, Text)>>(Signature::PromptOfTwoTexts),
    entry<CommandSignature<Done(Text, Text, Text)>>(Signature::ThreeTextSetter),
    entry<CommandSignature<Done(List<settings::DictionaryEntry>)>>(Signature::DictionarySetter),
    entry<CommandSignature<Done(List<settings::ToneDefinition>)>>(Signature::ToneDefinitionsSetter),
    entry<CommandSignature<Done(List<settings::Snippet>)>>(Signature::SnippetsSetter),
    entry<CommandSignature<Done(settings::LogLevel)>>(Signature::LogLevelSetter),
    entry<CommandSignature<Fallible<actions::PostProcessRouteDebug>(Text)>>(
        Signature::RouteDebugOfText),
    entry<CommandSignature<Fallible<screen_context::ScreenContextDiagnostics>()>>(
        Signature::ScreenContextDiagnostics),
    entry<CommandSignature<Fallible<text_rules::ActiveAppContext>()>>(Signature::FrontApp),
    entry<CommandSignature<Fallible<PostProcessResult>(Text, NullableText)>>(
        Signature::PreviewOfTextAndNullable),
    entry<CommandSignature<Fallible<PostProcessResult>(Text, Text)>>(Signature::PreviewOfTwoTexts),
    entry<CommandSignature<Fallible<List<Text>>(Text)>>(Signature::TextListOfText),
    entry<CommandSignature<Fallible<List<Text>>()>>(Signature::TextListResult),
    entry<CommandSignature<Done(std::map<Text, Text>)>>(Signature::TextMapSetter),
    entry<CommandSignature<Fallible<List<std::uint8_t>>()>>(Signature::BytesResult),
    entry<CommandSignature<Fallible<models::ModelPlatformOverview>()>>(
        Signature::ModelPlatformOverview),
    entry<CommandSignature<Done(settings::ModelUnloadTimeout)>>(Signature::UnloadTimeoutSetter),
    entry<CommandSignature<Fallible<commands::file_transcription::ModelLoadStatus>()>>(
        Signature::ModelLoadStatus),
    entry<CommandSignature<audio_toolkit::recording::CustomSounds()>>(Signature::CustomSounds),
    entry<CommandSignature<Fallible<List<commands::audio::AudioDevice>>()>>(
        Signature::AudioDevices),
    entry<CommandSignature<Fallible<List<settings::WatchFolderConfig>>()>>(Signature::WatchFolders),
    entry<CommandSignature<Fallible<settings::WatchFolderConfig>(
        Path, settings::WatchFolderOutputFormat, bool)>>(Signature::AddWatchFolder),
    entry<CommandSignature<Fallible<List<commands::file_transcription::WatchFolderExistingFile>>(
        Text)>>(Signature::WatchFolderFiles),
    entry<CommandSignature<Fallible<std::uint32_t>(Text, List<Path>)>>(
        Signature::TranscribeWatchFolderFiles),
    entry<CommandSignature<Done(Text, bool)>>(Signature::TextAndFlagSetter),
    entry<CommandSignature<Done(Text, settings::WatchFolderOutputFormat)>>(
        Signature::WatchFolderFormatSetter),
    entry<CommandSignature<Fallible<List<settings::WriteRule>>()>>(Signature::WriteRules),
    entry<CommandSignature<Fallible<settings::WriteRule>(settings::WriteRule)>>(
        Signature::UpsertWriteRule),
    entry<CommandSignature<Fallible<std::optional<text_rules::ResolvedWriteRule>>(
        NullableText, NullableText, NullableText)>>(Signature::ResolveWriteRule),
    entry<CommandSignature<Fallible<List<commands::installed_apps::InstalledApp>>()>>(
        Signature::InstalledApps),
    entry<CommandSignature<Done(Text, NullableText)>>(Signature::TextAndNullableTextSetter),
    entry<CommandSignature<Fallible<List<models::ModelInfo>>()>>(Signature::Models),
    entry<CommandSignature<Fallible<std::optional<models::ModelInfo>>(Text)>>(
        Signature::ModelOfText),
    entry<CommandSignature<Fallible<List<tts::VoiceInfo>>()>>(Signature::Voices),
    entry<CommandSignature<Fallible<List<tts::VoiceInfo>>(Text, NullableText)>>(
        Signature::VoicesForSelection),
    entry<CommandSignature<Fallible<List<Profile>>()>>(Signature::VoiceProfiles),
    entry<CommandSignature<Fallible<Profile>(Text, NullableText, NullableText)>>(
        Signature::CreateVoiceProfile),
    entry<CommandSignature<Fallible<Profile>(Text, Text, NullableText)>>(
        Signature::ImportVoiceProfileSample),
    entry<CommandSignature<Fallible<Profile>(Text)>>(Signature::VoiceProfileOfText),
    entry<CommandSignature<Fallible<Profile>(Text, bool)>>(Signature::VoiceProfileOfTextAndFlag),
    entry<CommandSignature<Fallible<List<Preset>>()>>(Signature::VoicePresets),
    entry<CommandSignature<Fallible<Preset>(PresetInput)>>(Signature::CreateVoicePreset),
    entry<CommandSignature<Fallible<Preset>(Text, PresetInput)>>(Signature::UpdateVoicePreset),
    entry<CommandSignature<Fallible<Preset>(Text)>>(Signature::VoicePresetOfText),
    entry<CommandSignature<Fallible<List<tts::TtsPackInfo>>()>>(Signature::TtsPacks),
    entry<CommandSignature<Fallible<file_transcription::DemucsRuntimeStatus>()>>(
        Signature::DemucsStatus),
    entry<CommandSignature<Fallible<commands::denoise::DenoiseRuntimeStatus>()>>(
        Signature::DenoiseStatus),
    entry<CommandSignature<Fallible<tts::VoiceChangerResult>(Text, Text, std::optional<float>,
                                                             NullableText, NullableText)>>(
        Signature::ConvertVoiceSample),
    entry<CommandSignature<Fallible<tts::VoiceChangerResult>(
        List<std::uint8_t>, Text, std::optional<float>, NullableText, NullableText)>>(
        Signature::ConvertVoiceRecording),
};

// Every routine has the arity its rows are held to, and no signature has two routines.
constexpr bool routines_match_their_rows() {
    for (std::size_t i = 0; i < std::size(kRoutines); ++i) {
        // Evaluated inside a static_assert, so signature_arity must stay usable in constant
        // expressions.
        if (kRoutines[i].arity != commands::router::signature_arity(kRoutines[i].signature)) {
            return false;
        }
        // Comparing with earlier entries alone still meets every pair once: entry 2 is held
        // against 0 and 1. A second entry for a signature could never be reached, because
        // signature_shapes returns at the first match.
        for (std::size_t j = 0; j < i; ++j) {
            if (kRoutines[j].signature == kRoutines[i].signature) {
                return false;
            }
        }
    }
    return true;
}
// A signature listed twice also stops the build here, although the message speaks only of
// parameters.
static_assert(routines_match_their_rows(), "a routine's parameters differ from its rows' keys");

// "id; name" gives "id" and "name", and an empty text gives no keys, as a routine without
// arguments needs. The separator is a semicolon with one blank, so "id;name" stays a single key
// and then fails the count in shapes_of. The views point into `keys` and own nothing.
std::vector<std::string_view> split_keys(std::string_view keys) {
    std::vector<std::string_view> list;
    while (!keys.empty()) {
        const auto end = keys.find("; ");
        list.push_back(keys.substr(0, end));
        // The last key has no separator after it and must end the loop explicitly. Adding 2 to
        // npos would wrap round to 1, and "id" would then be followed by a false key "d".
        keys = end == std::string_view::npos ? std::string_view{} : keys.substr(end + 2);
    }
    return list;
}

}  // namespace

// The text behind `keys` has to stay alive for the whole call, since it is split into views and
// not copied. A wrong number of keys comes back as the error of shapes_of, unchanged.
std::expected<RowShapes, std::string> signature_shapes(Signature signature, std::string_view keys) {
    for (const auto& routine : kRoutines) {
        if (routine.signature == signature) {
            // The vector from split_keys is a temporary that lives until this full expression
            // ends, so the span the routine receives is valid throughout the routine but must not
            // be kept by it.
            return routine.routine(split_keys(keys));
        }
    }
    // Reached when a Signature has no entry in kRoutines. The static_assert proves that the
    // entries present are consistent, not that every enumerator has one, so a newly added
    // Signature without an entry shows up here at run time.
    return std::unexpected(std::string("the row names no signature routine"));
}

}  // namespace wim_dax::bindings
