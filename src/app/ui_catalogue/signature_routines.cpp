/*
 * Supplies the argument and result shapes for command rows that give only argument keys and a
 * signature. A constant table ties each signature to a routine instantiated from C++ types;
 * `signature_shapes` finds the entry, splits the row's keys and runs the routine, which checks
 * their number and writes the shapes in the rows' text notation. `describe_command` then parses
 * that text like any other row's. The table is compared with the router's own parameter counts
 * while compiling, and nothing here changes at run time.
 */
#include "app/ui_catalogue/signature_routines.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "actions/route_record_fields.h"
#include "app/ui_catalogue/command_signature.h"
#include "audio_toolkit/recording/feedback_sounds_record_fields.h"
#include "commands/audio/audio_record_fields.h"
#include "commands/denoise/denoise_record_fields.h"
#include "commands/file_transcription/transcription_record_fields.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "convo/convo_record_fields.h"
#include "core/storage/model_storage_record_fields.h"
#include "correction_tracker/correction_record_fields.h"
#include "file_transcription/demucs_record_fields.h"
#include "history/history_record_fields.h"
#include "history/subtitles_record_fields.h"
#include "http_api/http_api_status_record_fields.h"
#include "llm/ollama/ollama_record_fields.h"
#include "llm/refine_models/refine_model_record_fields.h"
#include "meeting_capture/meeting_record_fields.h"
#include "models/model_platform_record_fields.h"
#include "models/models_record_fields.h"
#include "reader/reader_record_fields.h"
#include "screen_context/ocr_models/ocr_models_record_fields.h"
#include "screen_context/screen_context_record_fields.h"
#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "shortcut/shortcut_record_fields.h"
#include "speech_analysis/speech_analysis_record_fields.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "story_studio/story_record_fields.h"
#include "text_rules/text_rules_record_fields.h"
#include "tts/packs/pack_record_fields.h"
#include "tts/reader_audio/reader_audio_record_fields.h"
#include "tts/tts_record_fields.h"

namespace wim_dax::app::ui_catalogue {
namespace {

using command_frame::router::Signature;
using Done = std::expected<void, std::string>;
// A command that answers a value or a text error. `result_notation` unwraps just this form, with
// std::string as the error: `Fallible<Size>` reads `size or error string`. An expected with
// another error type would not match `kIsExpected` and would go whole to `shape_of`. `Done` is the
// same form without a value and reads `none or error string`.
template <typename T>
using Fallible = std::expected<T, std::string>;
using Text = std::string;
using NullableText = std::optional<Text>;
// An alias makes no new type: `List<Text>` and `std::vector<Text>` are one and the same, so
// entries written either way give equal shapes. The same holds for `Path` and
// `std::filesystem::path`.
template <typename T>
using List = std::vector<T>;
using Path = std::filesystem::path;
using Profile = tts::TtsVoiceProfileDescriptor;
using Preset = settings::TtsVoicePreset;
using PresetInput = settings::TtsVoicePresetInput;
using PostProcessResult = text_rules::PostProcessResult;
namespace creative_audio = story_studio::creative_audio;
namespace ocr_models = screen_context::ocr_models;
namespace reader_audio = tts::reader_audio;

using Routine = std::expected<RowShapes, std::string> (*)(std::span<const std::string_view>);

// One instance is made per signature type S, and all of them fit the plain pointer type `Routine`
// although their parameters differ. No handler is called; only its types are read. With
// `Done(Text, bool)` and the keys `id` and `enabled`, the arguments become `id: ` with the shape
// of Text, then `; enabled: ` with the shape of bool, and the result is `none or error string`.
template <typename S>
std::expected<RowShapes, std::string> shapes_of(std::span<const std::string_view> keys) {
    // The count has to be tested before the texts are joined, because `arguments_over` stops at
    // the shorter list: two keys for three parameters would drop the third without an error and
    // the catalogue would show a command lacking an argument. Keys and parameters are paired by
    // position alone, so two keys in the wrong order pass this test and each gets the other's
    // shape.
    if (keys.size() != S::kArity) {
        // The command's name is left out of the message because `describe_signed_row` puts it in
        // front.
        return std::unexpected("the row names " + std::to_string(keys.size()) +
                               " argument keys for a routine of " + std::to_string(S::kArity));
    }
    // Without parameters the argument text is empty, which `describe_command` reads as no
    // arguments; a void result is empty too and becomes no result. Both values are std::string and
    // go in by position, arguments first, so the compiler would not notice a swap.
    return RowShapes{S::arguments_over(keys), S::result()};
}

// One row of the table. The pointer hides the type S it was made from, and the routine itself
// cannot run during compilation, so what the build-time check needs to know stands beside it as
// plain data.
struct RoutineEntry {
    Signature signature;
    Routine routine;
    // Read by the build-time check alone; at run time the routine compares the keys with the arity
    // of its own S.
    std::size_t arity;
};

// Pointer and arity both come from the same S, so they cannot drift apart as they could in entries
// written out by hand. The signature is a separate choice: the checks here compare numbers of
// parameters, not their types, so when a handler's parameter changes from one type to another, its
// entry has to be changed along with it.
template <typename S>
constexpr RoutineEntry entry(Signature signature) {
    return RoutineEntry{signature, shapes_of<S>, S::kArity};
}

// Each entry reads like a function type: the result stands before the parentheses and the
// arguments inside, in the order of the row's keys. `HistoryEntriesPage` takes two `Size`
// arguments, so a row with that signature needs two keys and both get the shape `size`. `void()`
// answers nothing, `Done()` answers none or a text error, and a bare result such as `List<Text>()`
// has no error part. A new signature needs an entry here before a row uses it; otherwise the
// lookup fails and building the catalogue aborts. The order of the entries has no effect.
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
    entry<CommandSignature<Fallible<core::ExternalModelStorageStatus>()>>(Signature::StorageStatus),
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
    entry<CommandSignature<Fallible<reader_audio::ReaderAudioExportResult>(
        List<reader_audio::ReaderAudioExportUnit>, Text, std::optional<float>)>>(
        Signature::ReaderAudioExport),
    entry<CommandSignature<Fallible<reader_audio::ReaderAudiobookResult>(
        Text, List<reader_audio::ReaderAudiobookChapter>, Text, Text, std::optional<float>,
        NullableText, NullableText, NullableText, NullableText)>>(Signature::ReaderAudiobookExport),
    entry<CommandSignature<Fallible<reader_audio::ReaderAudioCacheStatus>(
        Text, List<reader_audio::ReaderAudioCacheUnit>, std::optional<float>, NullableText)>>(
        Signature::ReaderAudioCacheStatus),
    entry<CommandSignature<Fallible<reader_audio::ReaderAudioCachePrepareResult>(
        Text, List<reader_audio::ReaderAudioCacheUnit>, std::optional<float>, NullableText)>>(
        Signature::PrepareReaderAudioCache),
    entry<CommandSignature<Fallible<reader_audio::ReaderAudioCachePlayResult>(
        Text, reader_audio::ReaderAudioCacheUnit, std::optional<float>, NullableText)>>(
        Signature::PlayReaderAudioUnit),
    entry<CommandSignature<Fallible<reader_audio::ReaderAudioUnitRender>(
        Text, reader_audio::ReaderAudioCacheUnit, std::optional<float>, NullableText)>>(
        Signature::SynthesizeReaderAudioUnit),
    entry<CommandSignature<Fallible<meeting_capture::MeetingCapabilities>()>>(
        Signature::MeetingCapabilities),
    entry<CommandSignature<void()>>(Signature::NoResult),
    entry<CommandSignature<Fallible<List<meeting_capture::MeetingSession>>()>>(Signature::Meetings),
    entry<CommandSignature<Fallible<meeting_capture::MeetingSession>(
        Text, std::int32_t, Text, bool)>>(Signature::StartMeeting),
    entry<CommandSignature<Fallible<meeting_capture::MeetingDetail>(Text)>>(
        Signature::MeetingDetailOfText),
    entry<CommandSignature<Fallible<List<reader::ReaderStoredDocument>>()>>(
        Signature::ReaderDocuments),
    entry<CommandSignature<Fallible<reader::ReaderDocument>(Path)>>(
        Signature::ReaderDocumentOfPath),
    entry<CommandSignature<Fallible<reader::ReaderRenderedPage>(
        Text, std::uint32_t, std::optional<float>)>>(Signature::RenderReaderPage),
    entry<CommandSignature<Fallible<speech_analysis::SpeechAnalysisCatalog>()>>(
        Signature::SpeechAnalysisCatalog),
    entry<CommandSignature<Fallible<std::optional<history::SpeechAnalysisModelDescriptor>>(Text)>>(
        Signature::SpeechAnalysisModelOfText),
    entry<CommandSignature<Fallible<speech_analysis::SpeechAnalysisSelection>()>>(
        Signature::SpeechAnalysisSelection),
    entry<CommandSignature<Fallible<speech_analysis::SpeechAnalysisSelection>(Text, Text, Text)>>(
        Signature::SetSpeechAnalysisSelection),
    entry<CommandSignature<Fallible<history::SpeechAnalysisModelDescriptor>(Text)>>(
        Signature::SpeechAnalysisModelChange),
    entry<CommandSignature<List<Text>()>>(Signature::PlainTextList),
    entry<CommandSignature<Fallible<speech_analysis::HuggingFaceTokenStatus>()>>(
        Signature::HuggingFaceTokenStatus),
    entry<CommandSignature<Fallible<speech_analysis::HuggingFaceTokenStatus>(Text)>>(
        Signature::SetHuggingFaceToken),
    entry<CommandSignature<Done(std::uint16_t)>>(Signature::PortSetter),
    entry<CommandSignature<Fallible<http_api::HttpApiStatus>()>>(Signature::HttpApiStatus),
    entry<CommandSignature<Fallible<List<history::HistoryEntry>>()>>(Signature::HistoryEntries),
    entry<CommandSignature<Fallible<history::HistoryEntriesPage>(Size, Size)>>(
        Signature::HistoryEntriesPage),
    entry<CommandSignature<Fallible<std::optional<history::HistoryEntry>>()>>(
        Signature::LatestHistoryEntry),
    entry<CommandSignature<Done(std::int64_t)>>(Signature::IdSetter),
    entry<CommandSignature<Done(Size)>>(Signature::SizeSetter),
    entry<CommandSignature<Done(std::int64_t, Text)>>(Signature::IdAndTextSetter),
    entry<CommandSignature<Done(std::int64_t, bool)>>(Signature::IdAndFlagSetter),
    entry<CommandSignature<Fallible<history::HistoryEntry>(std::int64_t, std::map<Text, Text>)>>(
        Signature::HistoryEntryOfIdAndTextMap),
    entry<CommandSignature<Fallible<history::HistoryEntry>(std::int64_t)>>(
        Signature::HistoryEntryOfId),
    entry<CommandSignature<llm::ollama::OllamaStatus()>>(Signature::OllamaStatus),
    entry<CommandSignature<List<llm::ollama::OllamaModelInfo>()>>(Signature::OllamaModels),
    entry<CommandSignature<Fallible<llm::refine_models::RefineModelCatalog>()>>(
        Signature::RefineModelCatalog),
    entry<CommandSignature<Done(Text, Text, NullableText, NullableText)>>(
        Signature::InstallRefineModel),
    entry<CommandSignature<Fallible<ocr_models::OcrModelCatalog>()>>(Signature::OcrModelCatalog),
    entry<CommandSignature<Fallible<ocr_models::OcrModelDescriptor>(Text, Text)>>(
        Signature::OcrModelOfTwoTexts),
    entry<CommandSignature<Fallible<ocr_models::OcrModelDescriptor>(Text)>>(
        Signature::OcrModelOfText),
    entry<CommandSignature<Fallible<List<correction_tracker::StoredCorrection>>()>>(
        Signature::StoredCorrections),
    entry<CommandSignature<Done(std::int64_t, Text, Text)>>(Signature::IdAndTwoTextsSetter),
    entry<CommandSignature<Done(std::int64_t, List<Text>)>>(Signature::IdAndTextListSetter),
    entry<CommandSignature<Done(Text, Text, bool)>>(Signature::TwoTextsAndFlagSetter),
    entry<CommandSignature<Fallible<history::DictationStats>()>>(Signature::DictationStats),
    entry<CommandSignature<Fallible<story_studio::StoryRenderEnqueueResult>(
        story_studio::StoryRenderRequest)>>(Signature::RenderStory),
    entry<CommandSignature<Fallible<story_studio::StoryRenderEnqueueResult>(
        story_studio::CreateSpeechAudioRequest)>>(Signature::CreateSpeech),
    entry<CommandSignature<Fallible<creative_audio::StableAudio3Status>()>>(
        Signature::StableAudio3Status),
    entry<CommandSignature<Fallible<creative_audio::StableAudio3Status>(
        story_studio::PrepareStableAudio3Request)>>(Signature::PrepareStableAudio3),
    entry<CommandSignature<Fallible<creative_audio::CreativeAudioModelCatalog>()>>(
        Signature::CreativeAudioModelCatalog),
    entry<CommandSignature<Fallible<creative_audio::CreativeAudioModelCatalog>(Text)>>(
        Signature::CreativeAudioModelCatalogOfText),
    entry<CommandSignature<Fallible<creative_audio::CreativeAudioModelDescriptor>(Text)>>(
        Signature::CreativeAudioModelOfText),
    entry<CommandSignature<Fallible<story_studio::StoryAudioItem>(
        story_studio::GenerateStorySoundRequest)>>(Signature::GenerateStorySound),
    entry<CommandSignature<Fallible<List<story_studio::StoryRenderJobSummary>>()>>(
        Signature::StoryRenderJobs),
    entry<CommandSignature<Fallible<List<story_studio::StoryAudioItem>>()>>(
        Signature::StoryAudioItems),
    entry<CommandSignature<Fallible<story_studio::StoryAudioItem>(Text)>>(
        Signature::StoryAudioItemOfText),
    entry<CommandSignature<Fallible<story_studio::StoryAudioItem>(Text, Text)>>(
        Signature::StoryAudioItemOfTwoTexts),
    entry<CommandSignature<Fallible<story_studio::StoryAudioItem>(
        story_studio::ProcessStoryAudioRequest)>>(Signature::ProcessStoryAudio),
    entry<CommandSignature<Fallible<convo::ConvoAvailability>()>>(Signature::ConvoAvailability),
    entry<CommandSignature<Fallible<convo::ConvoSessionState>(
        convo::ConvoMode, NullableText, NullableText)>>(Signature::PrepareConvoSession),
    entry<CommandSignature<Fallible<convo::ConvoTurnResponse>(Text, Text, NullableText)>>(
        Signature::ConvoTextTurn),
    entry<CommandSignature<Fallible<convo::ConvoSessionState>(Text)>>(
        Signature::ConvoSessionOfText),
    entry<CommandSignature<Fallible<convo::ConvoContextItem>(Text, Text, Text, Text)>>(
        Signature::AddConvoContextItem),
    entry<CommandSignature<Fallible<List<convo::ConvoContextItem>>(Text)>>(
        Signature::ConvoContextItemsOfText),
    entry<CommandSignature<Fallible<List<convo::SettingsCatalogEntry>>()>>(
        Signature::SettingsCatalog),
    entry<CommandSignature<Fallible<convo::ConvoAudioCaptureStatus>()>>(
        Signature::ConvoAudioCaptureStatus),
    entry<CommandSignature<Fallible<convo::ConvoTurnResponse>(
        Text, List<std::uint8_t>, NullableText)>>(Signature::ConvoAudioTurn),
};

// Every routine has the arity its rows are held to, and no signature has two routines.
constexpr bool routines_match_their_rows() {
    // The walk ends at the first entry that breaks a rule and yields only false, so a failed build
    // does not tell which entry it was or which of the two rules it broke. After an edit, look at
    // the entry just changed, both for its number of parameters and for a second use of its
    // signature.
    for (std::size_t i = 0; i < std::size(kRoutines); ++i) {
        // The two numbers come from different places: one from the C++ types in the table, the
        // other from the router. `TwoTextSetter` lists two Text parameters, so `signature_arity`
        // must give 2 for it. When a signature gains or loses a parameter, both sides have to
        // change together, and `signature_arity` has to stay usable in a constant expression.
        if (kRoutines[i].arity != command_frame::router::signature_arity(kRoutines[i].signature)) {
            return false;
        }
        // Comparing with earlier entries alone tests each pair once and keeps an entry from
        // meeting itself, which would look like a duplicate. For the third entry, j takes 0 and 1.
        // A duplicate matters because the lookup stops at its first match, so the second routine
        // would never run.
        for (std::size_t j = 0; j < i; ++j) {
            if (kRoutines[j].signature == kRoutines[i].signature) {
                return false;
            }
        }
    }
    // Only entries are walked, not the signatures the router knows, so a signature without an
    // entry passes here and shows up when a row asks for its shapes.
    return true;
}
// A mismatch stops the build here instead of aborting the program in `collect_ui_bindings`. What
// it covers is the table against the router's counts; whether a particular row really lists that
// many keys is tested by `shapes_of` when the row is described.
static_assert(routines_match_their_rows(), "a routine's parameters differ from its rows' keys");

// The argument text of a row with a signature routine holds bare keys without shapes, split by the
// same `; ` that stands between full arguments. In `id; text` the separator is at 2, so `id` is
// taken and the rest starts at 4; `text` has no separator and is taken whole. The results are
// views into the given text, which must outlive them.
std::vector<std::string_view> split_keys(std::string_view keys) {
    std::vector<std::string_view> list;
    // Empty text gives no keys, which is what a signature without arguments such as `NoArguments`
    // needs. A separator at the end adds no key, but one at the start or two in a row give an
    // empty key, and that counts towards the arity. A semicolon without a following space does not
    // split.
    while (!keys.empty()) {
        const auto end = keys.find("; ");
        // For the last key `end` is npos, and substr then takes all that is left.
        list.push_back(keys.substr(0, end));
        // npos has to be tested before the addition: npos + 2 wraps round to 1, so the loop would
        // go on with the last key minus its first character and list ever shorter pieces of it as
        // further keys.
        keys = end == std::string_view::npos ? std::string_view{} : keys.substr(end + 2);
    }
    return list;
}

}  // namespace

// Called by `describe_signed_row` for rows whose signature is not `Text`. The returned texts are
// parsed again by `describe_command`, so whatever a routine writes must be in the notation
// `parse_shape` reads.
std::expected<RowShapes, std::string> signature_shapes(Signature signature, std::string_view keys) {
    // The build-time check allows at most one entry per signature, so the first match is the only
    // one.
    for (const auto& routine : kRoutines) {
        if (routine.signature == signature) {
            // The vector of keys is a temporary that lives until the routine has returned. That is
            // enough because `arguments_over` copies the keys into its own string; a routine must
            // not keep the span or the views. An error about the number of keys is passed on as it
            // is.
            return routine.routine(split_keys(keys));
        }
    }
    // Reached for a signature the table lacks. `Text` is one of these, as such a row carries its
    // own shapes and `describe_command` parses it without coming here. The caller adds the
    // command's name, and `collect_ui_bindings` treats the error as fatal.
    return std::unexpected(std::string("the row names no signature routine"));
}

}  // namespace wim_dax::app::ui_catalogue
