/*
 * Describes the speech-analysis enumerations and records to generic code at compile time. A caller
 * hands RecordTraits::fields a record and a callable, and the callable is invoked once per member
 * with the key, its presence and a reference to the member. The tables build on one another: the
 * catalogue holds descriptors and the selection, and a descriptor holds enumerations, named
 * through EnumNames, and the capability flags. The order of the calls is the key order of the
 * JSON, so moving a line changes what is written.
 */
#pragma once

// The boundary tables of the speech-analysis records and their value sets; the catalogue's
// JSON, the token status and the descriptions are made from these.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "models/models_record_fields.h"
#include "speech_analysis/speech_analysis_records.h"

namespace wim_dax::bindings {

// The strings are tied to the enumerators by position alone, so a value added or moved in the
// enumeration needs the same change here. The array size does not catch a forgotten name: four
// names in an array of five still compile and leave the last one empty. The spelling follows the
// snake-case rule to the letter, which is why GitHub becomes "git_hub".
template <>
struct EnumNames<history::SpeechAnalysisSourceKind> {
    static constexpr std::string_view name = "SpeechAnalysisSourceKind";
    static constexpr std::string_view module_path = "speech_analysis";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 5> names{"built_in", "hugging_face", "git_hub",
                                                           "local_onnx_bundle", "runtime_managed"};
};

template <>
struct EnumNames<history::SpeechAnalysisTask> {
    static constexpr std::string_view name = "SpeechAnalysisTask";
    static constexpr std::string_view module_path = "speech_analysis";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 4> names{"asr", "diarization", "asr_diarization",
                                                           "emotion"};
};

template <>
struct EnumNames<history::SpeechAnalysisEngine> {
    static constexpr std::string_view name = "SpeechAnalysisEngine";
    static constexpr std::string_view module_path = "speech_analysis";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // Read this row by row, not down the columns: "diarizen" follows "pyannote" at index 4, and
    // "funasr" comes last at index 10.
    static constexpr std::array<std::string_view, 11> names{
        "current_dictation", "transformers", "onnx_runtime", "pyannote",
        "diarizen",          "nemo",         "reverb",       "whisper_diarization",
        "core_ml",           "mlx",          "funasr"};
};

template <>
struct EnumNames<history::SpeechAnalysisRuntime> {
    static constexpr std::string_view name = "SpeechAnalysisRuntime";
    static constexpr std::string_view module_path = "speech_analysis";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 6> names{
        "in_process", "python_sidecar", "onnx_core_ml", "onnx_cpu", "mlx_native", "core_ml_native"};
};

template <>
struct EnumNames<history::SpeechAnalysisReadiness> {
    static constexpr std::string_view name = "SpeechAnalysisReadiness";
    static constexpr std::string_view module_path = "speech_analysis";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    // "built_in" is also the text of a source kind, so the string alone does not tell which
    // enumeration it came from.
    static constexpr std::array<std::string_view, 6> names{"built_in",
                                                           "requires_runtime_install",
                                                           "requires_model_download",
                                                           "requires_hf_token",
                                                           "blocked",
                                                           "ready"};
};

// The key is the member's own name turned into text, so renaming a member in the struct also
// renames its JSON key. Both macros expect a record called r and a callable called f in the scope
// where they are used.
#define WIM_DAX_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)
// For members such as local_path, whose key is still written, as null, when there is no value.
#define WIM_DAX_NULLABLE(member) f(FieldInfo{#member, Presence::RequiredInArray}, r.member)

template <>
struct RecordTraits<history::SpeechAnalysisCapabilityFlags> {
    static constexpr std::string_view name = "SpeechAnalysisCapabilityFlags";
    static constexpr std::string_view module_path = "speech_analysis";
    // R is deduced together with its constness, so one table serves both a const record being
    // written and a mutable one being filled.
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(file_transcription);
        WIM_DAX_FIELD(live_dictation);
        WIM_DAX_FIELD(speaker_labels);
        WIM_DAX_FIELD(timestamps);
        WIM_DAX_FIELD(word_timestamps);
        WIM_DAX_FIELD(requires_hf_token);
        WIM_DAX_FIELD(requires_trust_remote_code);
        WIM_DAX_FIELD(requires_cloud_gpu_validation);
        WIM_DAX_FIELD(supports_onnx);
        WIM_DAX_FIELD(supports_coreml);
        WIM_DAX_FIELD(supports_mlx);
    }
};

template <>
struct RecordTraits<history::SpeechAnalysisModelDescriptor> {
    static constexpr std::string_view name = "SpeechAnalysisModelDescriptor";
    static constexpr std::string_view module_path = "speech_analysis";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id);
        WIM_DAX_FIELD(label);
        WIM_DAX_FIELD(provider);
        WIM_DAX_NULLABLE(repo_id);
        WIM_DAX_FIELD(source_kind);
        WIM_DAX_NULLABLE(source_url);
        WIM_DAX_NULLABLE(license_label);
        WIM_DAX_FIELD(gated);
        WIM_DAX_FIELD(downloadable);
        WIM_DAX_FIELD(installed);
        // Written out because both macros name a presence, while this key takes the default one of
        // FieldInfo.
        f(FieldInfo{"storage_location"}, r.storage_location);
        WIM_DAX_NULLABLE(local_path);
        WIM_DAX_NULLABLE(size_hint_label);
        WIM_DAX_FIELD(task);
        WIM_DAX_FIELD(engine);
        WIM_DAX_FIELD(runtime);
        WIM_DAX_FIELD(description);
        WIM_DAX_FIELD(readiness);
        WIM_DAX_FIELD(supported_languages);
        WIM_DAX_FIELD(output_contract);
        WIM_DAX_FIELD(capabilities);
    }
};

// SpeechAnalysisSelection is an alias of history::SpeechAnalysisModels, so this is that type's
// table as well, and a second specialisation under the other name would not compile.
template <>
struct RecordTraits<speech_analysis::SpeechAnalysisSelection> {
    static constexpr std::string_view name = "SpeechAnalysisSelection";
    static constexpr std::string_view module_path = "speech_analysis";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(asr_model_id);
        WIM_DAX_FIELD(diarization_model_id);
        WIM_DAX_FIELD(emotion_model_id);
    }
};

template <>
struct RecordTraits<speech_analysis::SpeechAnalysisCatalog> {
    static constexpr std::string_view name = "SpeechAnalysisCatalog";
    static constexpr std::string_view module_path = "speech_analysis";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(models);
        WIM_DAX_FIELD(selection);
    }
};

template <>
struct RecordTraits<speech_analysis::HuggingFaceTokenStatus> {
    static constexpr std::string_view name = "HuggingFaceTokenStatus";
    static constexpr std::string_view module_path = "speech_analysis";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(configured);
        WIM_DAX_NULLABLE(source);
    }
};

#undef WIM_DAX_NULLABLE
#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
