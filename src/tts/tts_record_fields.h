#pragma once

// The boundary tables of the speech voices, the engine kind, the voice profiles and a voice
// conversion's result; their JSON and descriptions are made from these. A nullable field
// without default reads a missing key as null.

#include <array>
#include <string_view>

#include "bindings/record_traits.h"
#include "bindings/type_table.h"
#include "tts/engine_voices.h"
#include "tts/speech_resolution.h"
#include "tts/voice_changer_result.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::bindings {

#define WIM_DAX_FIELD(member, presence) f(FieldInfo{#member, presence}, r.member)

template <>
struct EnumNames<tts::TtsEngineKind> {
    static constexpr std::string_view name = "TtsEngineKind";
    static constexpr std::string_view module_path = "tts";
    static constexpr RenameRule rename_all = RenameRule::SnakeCase;
    static constexpr std::array<std::string_view, 7> names{
        "system",       "sherpa_onnx",    "sidecar",   "mlx_native",
        "qwen3_native", "lfm_audio_gguf", "vibe_voice"};
};

template <>
struct RecordTraits<tts::VoiceInfo> {
    static constexpr std::string_view name = "VoiceInfo";
    static constexpr std::string_view module_path = "tts";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(locale, Presence::RequiredInArray);
        WIM_DAX_FIELD(engine, Presence::Required);
        WIM_DAX_FIELD(installed, Presence::Required);
        WIM_DAX_FIELD(available, Presence::Required);
    }
};

template <>
struct RecordTraits<tts::TtsVoiceProfileDescriptor> {
    static constexpr std::string_view name = "TtsVoiceProfileDescriptor";
    static constexpr std::string_view module_path = "tts_profiles";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(id, Presence::Required);
        WIM_DAX_FIELD(label, Presence::Required);
        WIM_DAX_FIELD(description, Presence::RequiredInArray);
        WIM_DAX_FIELD(transcript, Presence::RequiredInArray);
        WIM_DAX_FIELD(compatible_provider_ids, Presence::Required);
        WIM_DAX_FIELD(compatible_model_ids, Presence::Required);
        WIM_DAX_FIELD(has_reference_audio, Presence::Required);
        WIM_DAX_FIELD(reference_audio_path, Presence::RequiredInArray);
        WIM_DAX_FIELD(sample_rate_hz, Presence::RequiredInArray);
        WIM_DAX_FIELD(ready, Presence::Required);
        WIM_DAX_FIELD(continuous_improvement_enabled, Presence::Required);
        WIM_DAX_FIELD(collected_audio_duration_secs, Presence::Required);
        WIM_DAX_FIELD(satisfactory_threshold_secs, Presence::Required);
        WIM_DAX_FIELD(fully_optimized, Presence::Required);
    }
};

template <>
struct RecordTraits<tts::VoiceChangerResult> {
    static constexpr std::string_view name = "VoiceChangerResult";
    static constexpr std::string_view module_path = "commands::tts";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_FIELD(source_path, Presence::Required);
        WIM_DAX_FIELD(output_path, Presence::Required);
        WIM_DAX_FIELD(target_profile_label, Presence::Required);
        WIM_DAX_FIELD(provider_id, Presence::Required);
        WIM_DAX_FIELD(model_id, Presence::Required);
    }
};

#undef WIM_DAX_FIELD

}  // namespace wim_dax::bindings
