#pragma once

// What a command declaration holds: its name, how it runs, and the shapes of its arguments and
// result, given by a shared signature routine or written as text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wim_dax::command_frame::declarations {

enum class CommandMode {
    Router,            // answered inside the router, on the delivering thread
    Task,              // a task on the shared runtime; answers may come in any order
    DeliveringThread,  // on the delivering thread, one call after the other
};

// The shared signature routine that makes a row's argument and result shapes from the C++
// types of its commands' handlers; a `Text` row holds its shapes as text.
enum class Signature : std::uint8_t {
    Text,
    FlagSetter,                  // (bool) -> result<null, string>
    Float32Setter,               // (float32)
    TextSetter,                  // (string)
    FilePathSetter,              // (path)
    NullableTextSetter,          // (string | null)
    TextListSetter,              // (list<string>)
    Uint32Setter,                // (uint32)
    TwoTextSetter,               // (string, string)
    NoArguments,                 // () -> result<null, string>
    TextResult,                  // () -> result<string, string>
    TextOfText,                  // (string) -> result<string, string>
    TextOfTwoTexts,              // (string, string) -> result<string, string>
    TextOfTextAndBytes,          // (string, list<uint8>) -> result<string, string>
    NullableTextResult,          // () -> result<string | null, string>
    NullableTextOfText,          // (string) -> result<string | null, string>
    NullableTextOfNullableText,  // (string | null) -> result<string | null, string>
    FlagResult,                  // () -> result<bool, string>
    FlagOfTwoTexts,              // (string, string) -> result<bool, string>
    SizeOfText,                  // (string) -> result<size, string>
    StorageStatus,               // () -> result<ExternalModelStorageStatus, string>
    Settings,                    // () -> result<AppSettings, string>
    SubtitleExport,              // (list<TimedSegment>, path) -> result<size, string>
    // The commands of the boundary records; "-> T" is result<T, string> unless said.
    BindingOfTwoTexts,           // (string, string) -> BindingResponse
    BindingOfText,               // (string) -> BindingResponse
    KeyboardImplementation,      // (string) -> ImplementationChangeResult
    PromptOfTwoTexts,            // (string, string) -> LLMPrompt
    ThreeTextSetter,             // (string, string, string) -> null
    DictionarySetter,            // (list<DictionaryEntry>) -> null
    ToneDefinitionsSetter,       // (list<ToneDefinition>) -> null
    SnippetsSetter,              // (list<Snippet>) -> null
    LogLevelSetter,              // (LogLevel) -> null
    RouteDebugOfText,            // (string) -> PostProcessRouteDebug
    ScreenContextDiagnostics,    // () -> ScreenContextDiagnostics
    FrontApp,                    // () -> ActiveAppContext
    PreviewOfTextAndNullable,    // (string, string | null) -> PostProcessResult
    PreviewOfTwoTexts,           // (string, string) -> PostProcessResult
    TextListOfText,              // (string) -> list<string>
    TextListResult,              // () -> list<string>
    TextMapSetter,               // (map<string, string>) -> null
    BytesResult,                 // () -> list<uint8>
    ModelPlatformOverview,       // () -> ModelPlatformOverview
    UnloadTimeoutSetter,         // (ModelUnloadTimeout) -> null
    ModelLoadStatus,             // () -> ModelLoadStatus
    CustomSounds,                // () -> CustomSounds, infallible
    AudioDevices,                // () -> list<AudioDevice>
    WatchFolders,                // () -> list<WatchFolderConfig>
    AddWatchFolder,              // (path, WatchFolderOutputFormat, bool) -> WatchFolderConfig
    WatchFolderFiles,            // (string) -> list<WatchFolderExistingFile>
    TranscribeWatchFolderFiles,  // (string, list<path>) -> uint32
    TextAndFlagSetter,           // (string, bool) -> null
    WatchFolderFormatSetter,     // (string, WatchFolderOutputFormat) -> null
    WriteRules,                  // () -> list<WriteRule>
    UpsertWriteRule,             // (WriteRule) -> WriteRule
    ResolveWriteRule,            // (string | null, string | null, string | null)
                                 //   -> ResolvedWriteRule | null
    InstalledApps,               // () -> list<InstalledApp>
    TextAndNullableTextSetter,   // (string, string | null) -> null
    Models,                      // () -> list<ModelInfo>
    ModelOfText,                 // (string) -> ModelInfo | null
    Voices,                      // () -> list<VoiceInfo>
    VoicesForSelection,          // (string, string | null) -> list<VoiceInfo>
    VoiceProfiles,               // () -> list<TtsVoiceProfileDescriptor>
    CreateVoiceProfile,          // (string, string | null, string | null) -> the profile
    ImportVoiceProfileSample,    // (string, string, string | null) -> the profile
    VoiceProfileOfText,          // (string) -> TtsVoiceProfileDescriptor
    VoiceProfileOfTextAndFlag,   // (string, bool) -> TtsVoiceProfileDescriptor
    VoicePresets,                // () -> list<TtsVoicePreset>
    CreateVoicePreset,           // (TtsVoicePresetInput) -> TtsVoicePreset
    UpdateVoicePreset,           // (string, TtsVoicePresetInput) -> TtsVoicePreset
    VoicePresetOfText,           // (string) -> TtsVoicePreset
    TtsPacks,                    // () -> list<TtsPackInfo>
    DemucsStatus,                // () -> DemucsRuntimeStatus
    DenoiseStatus,               // () -> DenoiseRuntimeStatus
    ConvertVoiceSample,          // (string, string, float32 | null, string | null, string | null)
                                 //   -> VoiceChangerResult
    ConvertVoiceRecording,       // (list<uint8>, string, float32 | null, string | null,
                                 //   string | null) -> VoiceChangerResult
    // The history, model-hub, reader, meeting, story and conversation records.
    ReaderAudioExport,        // (list<ReaderAudioExportUnit>, string, float32 | null) ->
                              // ReaderAudioExportResult
    ReaderAudiobookExport,    // (string, list<ReaderAudiobookChapter>, string, string, float32 |
                              // null,
                              //   four string | null) -> ReaderAudiobookResult
    ReaderAudioCacheStatus,   // (string, list<ReaderAudioCacheUnit>, float32 | null, string | null)
                              //   -> ReaderAudioCacheStatus
    PrepareReaderAudioCache,  // (the same) -> ReaderAudioCachePrepareResult
    PlayReaderAudioUnit,      // (string, ReaderAudioCacheUnit, float32 | null, string | null)
                              //   -> ReaderAudioCachePlayResult
    SynthesizeReaderAudioUnit,        // (the same) -> ReaderAudioUnitRender
    MeetingCapabilities,              // () -> MeetingCapabilities
    NoResult,                         // () -> nothing
    Meetings,                         // () -> list<MeetingSession>
    StartMeeting,                     // (string, int32, string, bool) -> MeetingSession
    MeetingDetailOfText,              // (string) -> MeetingDetail
    ReaderDocuments,                  // () -> list<ReaderStoredDocument>
    ReaderDocumentOfPath,             // (path) -> ReaderDocument
    RenderReaderPage,                 // (string, uint32, float32 | null) -> ReaderRenderedPage
    SpeechAnalysisCatalog,            // () -> SpeechAnalysisCatalog
    SpeechAnalysisModelOfText,        // (string) -> SpeechAnalysisModelDescriptor | null
    SpeechAnalysisSelection,          // () -> SpeechAnalysisSelection
    SetSpeechAnalysisSelection,       // (string, string, string) -> SpeechAnalysisSelection
    SpeechAnalysisModelChange,        // (string) -> SpeechAnalysisModelDescriptor
    PlainTextList,                    // () -> list<string>, infallible
    HuggingFaceTokenStatus,           // () -> HuggingFaceTokenStatus
    SetHuggingFaceToken,              // (string) -> HuggingFaceTokenStatus
    PortSetter,                       // (uint16) -> null
    HttpApiStatus,                    // () -> HttpApiStatus
    HistoryEntries,                   // () -> list<HistoryEntry>
    HistoryEntriesPage,               // (size, size) -> HistoryEntriesPage
    LatestHistoryEntry,               // () -> HistoryEntry | null
    IdSetter,                         // (int64) -> null
    SizeSetter,                       // (size) -> null
    IdAndTextSetter,                  // (int64, string) -> null
    IdAndFlagSetter,                  // (int64, bool) -> null
    HistoryEntryOfIdAndTextMap,       // (int64, map<string, string>) -> HistoryEntry
    HistoryEntryOfId,                 // (int64) -> HistoryEntry
    OllamaStatus,                     // () -> OllamaStatus, infallible
    OllamaModels,                     // () -> list<OllamaModelInfo>, infallible
    RefineModelCatalog,               // () -> RefineModelCatalog
    InstallRefineModel,               // (string, string, string | null, string | null) -> null
    OcrModelCatalog,                  // () -> OcrModelCatalog
    OcrModelOfTwoTexts,               // (string, string) -> OcrModelDescriptor
    OcrModelOfText,                   // (string) -> OcrModelDescriptor
    StoredCorrections,                // () -> list<StoredCorrection>
    IdAndTwoTextsSetter,              // (int64, string, string) -> null
    IdAndTextListSetter,              // (int64, list<string>) -> null
    TwoTextsAndFlagSetter,            // (string, string, bool) -> null
    DictationStats,                   // () -> DictationStats
    RenderStory,                      // (StoryRenderRequest) -> StoryRenderEnqueueResult
    CreateSpeech,                     // (CreateSpeechAudioRequest) -> StoryRenderEnqueueResult
    StableAudio3Status,               // () -> StableAudio3Status
    PrepareStableAudio3,              // (PrepareStableAudio3Request) -> StableAudio3Status
    CreativeAudioModelCatalog,        // () -> CreativeAudioModelCatalog
    CreativeAudioModelCatalogOfText,  // (string) -> CreativeAudioModelCatalog
    CreativeAudioModelOfText,         // (string) -> CreativeAudioModelDescriptor
    GenerateStorySound,               // (GenerateStorySoundRequest) -> StoryAudioItem
    StoryRenderJobs,                  // () -> list<StoryRenderJobSummary>
    StoryAudioItems,                  // () -> list<StoryAudioItem>
    StoryAudioItemOfText,             // (string) -> StoryAudioItem
    StoryAudioItemOfTwoTexts,         // (string, string) -> StoryAudioItem
    ProcessStoryAudio,                // (ProcessStoryAudioRequest) -> StoryAudioItem
    ConvoAvailability,                // () -> ConvoAvailability
    PrepareConvoSession,      // (ConvoMode, string | null, string | null) -> ConvoSessionState
    ConvoTextTurn,            // (string, string, string | null) -> ConvoTurnResponse
    ConvoSessionOfText,       // (string) -> ConvoSessionState
    AddConvoContextItem,      // (string, string, string, string) -> ConvoContextItem
    ConvoContextItemsOfText,  // (string) -> list<ConvoContextItem>
    SettingsCatalog,          // () -> list<SettingsCatalogEntry>
    ConvoAudioCaptureStatus,  // () -> ConvoAudioCaptureStatus
    ConvoAudioTurn,           // (string, list<uint8>, string | null) -> ConvoTurnResponse
};

// How many argument keys a row of `signature` names; the routines and the rows are both held
// to it when they are compiled.
constexpr std::size_t signature_arity(Signature signature) {
    switch (signature) {
        case Signature::Text:
        case Signature::NoArguments:
        case Signature::TextResult:
        case Signature::NullableTextResult:
        case Signature::FlagResult:
        case Signature::StorageStatus:
        case Signature::Settings:
        case Signature::ScreenContextDiagnostics:
        case Signature::FrontApp:
        case Signature::TextListResult:
        case Signature::BytesResult:
        case Signature::ModelPlatformOverview:
        case Signature::ModelLoadStatus:
        case Signature::CustomSounds:
        case Signature::AudioDevices:
        case Signature::WatchFolders:
        case Signature::WriteRules:
        case Signature::InstalledApps:
        case Signature::Models:
        case Signature::Voices:
        case Signature::VoiceProfiles:
        case Signature::VoicePresets:
        case Signature::TtsPacks:
        case Signature::DemucsStatus:
        case Signature::DenoiseStatus:
        case Signature::MeetingCapabilities:
        case Signature::NoResult:
        case Signature::Meetings:
        case Signature::ReaderDocuments:
        case Signature::SpeechAnalysisCatalog:
        case Signature::SpeechAnalysisSelection:
        case Signature::PlainTextList:
        case Signature::HuggingFaceTokenStatus:
        case Signature::HttpApiStatus:
        case Signature::HistoryEntries:
        case Signature::LatestHistoryEntry:
        case Signature::OllamaStatus:
        case Signature::OllamaModels:
        case Signature::RefineModelCatalog:
        case Signature::OcrModelCatalog:
        case Signature::StoredCorrections:
        case Signature::DictationStats:
        case Signature::StableAudio3Status:
        case Signature::CreativeAudioModelCatalog:
        case Signature::StoryRenderJobs:
        case Signature::StoryAudioItems:
        case Signature::ConvoAvailability:
        case Signature::SettingsCatalog:
        case Signature::ConvoAudioCaptureStatus:
            return 0;
        case Signature::TwoTextSetter:
        case Signature::TextOfTwoTexts:
        case Signature::TextOfTextAndBytes:
        case Signature::FlagOfTwoTexts:
        case Signature::SubtitleExport:
        case Signature::BindingOfTwoTexts:
        case Signature::PromptOfTwoTexts:
        case Signature::PreviewOfTextAndNullable:
        case Signature::PreviewOfTwoTexts:
        case Signature::TranscribeWatchFolderFiles:
        case Signature::TextAndFlagSetter:
        case Signature::WatchFolderFormatSetter:
        case Signature::TextAndNullableTextSetter:
        case Signature::VoicesForSelection:
        case Signature::VoiceProfileOfTextAndFlag:
        case Signature::UpdateVoicePreset:
        case Signature::HistoryEntriesPage:
        case Signature::IdAndTextSetter:
        case Signature::IdAndFlagSetter:
        case Signature::HistoryEntryOfIdAndTextMap:
        case Signature::OcrModelOfTwoTexts:
        case Signature::IdAndTextListSetter:
        case Signature::StoryAudioItemOfTwoTexts:
            return 2;
        case Signature::ThreeTextSetter:
        case Signature::AddWatchFolder:
        case Signature::ResolveWriteRule:
        case Signature::CreateVoiceProfile:
        case Signature::ImportVoiceProfileSample:
        case Signature::ReaderAudioExport:
        case Signature::RenderReaderPage:
        case Signature::SetSpeechAnalysisSelection:
        case Signature::IdAndTwoTextsSetter:
        case Signature::TwoTextsAndFlagSetter:
        case Signature::PrepareConvoSession:
        case Signature::ConvoTextTurn:
        case Signature::ConvoAudioTurn:
            return 3;
        case Signature::ConvertVoiceSample:
        case Signature::ConvertVoiceRecording:
            return 5;
        case Signature::ReaderAudioCacheStatus:
        case Signature::PrepareReaderAudioCache:
        case Signature::PlayReaderAudioUnit:
        case Signature::SynthesizeReaderAudioUnit:
        case Signature::StartMeeting:
        case Signature::InstallRefineModel:
        case Signature::AddConvoContextItem:
            return 4;
        case Signature::ReaderAudiobookExport:
            return 9;
        default:
            return 1;
    }
}

struct CommandRow {
    std::string_view name;
    CommandMode mode;
    // "id: string; binding: string": the declared snake_case names the page supplies, in order,
    // each with its shape; a wire key is its name in lower camel case. A row with a signature
    // routine gives the names alone ("id; binding").
    std::string_view arguments = {};
    // "T or error string" for a fallible command, a bare shape for an infallible one, empty for
    // a command that returns nothing; empty for a row with a signature routine.
    std::string_view result = {};
    std::string_view docs = {};  // lines joined by "\n"
    Signature signature = Signature::Text;
};

// "id; binding" and "id: string; binding: string" both name two keys.
constexpr std::size_t argument_count(std::string_view arguments) {
    std::size_t count = arguments.empty() ? 0 : 1;
    for (std::size_t at = arguments.find("; "); at != std::string_view::npos;
         at = arguments.find("; ", at + 2)) {
        ++count;
    }
    return count;
}

}  // namespace wim_dax::command_frame::declarations
