#include "http_api/mcp/voice_tools.h"

#include <charconv>
#include <cmath>
#include <string>

#include "http_api/route_state.h"
#include "platform/json/shortest_float.h"
#include "platform/tasks/blocking_call.h"
#include "tts/voice_profile_list.h"

namespace wim_dax::http_api::mcp {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}

// The shortest decimal that reads back as the same 32-bit value; null when not finite.
nlohmann::ordered_json f32_value(float value) {
    if (!std::isfinite(value)) {
        return nullptr;
    }
    const auto text = json::format_shortest(value);
    double widened = value;
    std::from_chars(text.data(), text.data() + text.size(), widened);
    return widened;
}

nlohmann::ordered_json voice_json(const tts::VoiceInfo& voice) {
    return {{"id", voice.id},
            {"label", voice.label},
            {"locale", optional_text(voice.locale)},
            {"engine", tts::engine_json_name(voice.engine)},
            {"installed", voice.installed},
            {"available", voice.available}};
}

nlohmann::ordered_json profile_json(const tts::TtsVoiceProfileDescriptor& p) {
    return {
        {"id", p.id},
        {"label", p.label},
        {"description", optional_text(p.description)},
        {"transcript", optional_text(p.transcript)},
        {"compatible_provider_ids", p.compatible_provider_ids},
        {"compatible_model_ids", p.compatible_model_ids},
        {"has_reference_audio", p.has_reference_audio},
        {"reference_audio_path", optional_text(p.reference_audio_path)},
        {"sample_rate_hz", p.sample_rate_hz ? nlohmann::ordered_json(*p.sample_rate_hz) : nullptr},
        {"ready", p.ready},
        {"continuous_improvement_enabled", p.continuous_improvement_enabled},
        {"collected_audio_duration_secs", f32_value(p.collected_audio_duration_secs)},
        {"satisfactory_threshold_secs", f32_value(p.satisfactory_threshold_secs)},
        {"fully_optimized", p.fully_optimized}};
}

template <typename Item, typename Render>
ToolResult pretty_array(const std::vector<Item>& items, Render render) {
    auto array = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        array.push_back(render(item));
    }
    return pretty_text_result(array);
}

}  // namespace

ToolResult list_voices_tool(RouteState& state) {
    const auto speech = state.managers().speech.lock();
    if (!speech) {
        return std::unexpected(std::string(kNoSpeechManager));
    }
    auto listed = tasks::run_blocking(state.managers().runtime.lock().get(),
                                      [speech] { return speech->available_tts_voices(); });
    if (!listed) {
        return std::unexpected("voice listing task failed: " + listed.error());
    }
    if (!*listed) {
        return std::unexpected(std::move(listed->error()));
    }
    return pretty_array(**listed, voice_json);
}

ToolResult list_voice_profiles_tool() {
    const auto profiles = tts::list_voice_profiles();
    if (!profiles) {
        return std::unexpected(profiles.error());
    }
    return pretty_array(*profiles, profile_json);
}

}  // namespace wim_dax::http_api::mcp
