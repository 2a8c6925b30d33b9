#include "llm/platform_calls.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <fmt/core.h>

#include "llm/json_describe.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::apple_bridge";

// A bridge record released exactly once, by its own release function.
template <typename Record>
using BridgeRecord = std::unique_ptr<Record, void (*)(Record*)>;

std::expected<std::string, std::string> c_string(std::string_view text) {
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected(fmt::format("nul byte found in provided data at position: {}", nul));
    }
    return std::string(text);
}

// Up to the NUL byte, invalid UTF-8 read as U+FFFD; none for a null string.
std::optional<std::string> bridge_text(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    return text::utf8_lossy(text);
}

std::expected<std::int64_t, std::string> integer_member(const nlohmann::json& object,
                                                        const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::unexpected(missing_field(key));
    }
    if (!found->is_number_integer()) {
        return std::unexpected(invalid_type(*found, "i64"));
    }
    return found->get<std::int64_t>();
}

std::expected<std::string, std::string> text_member(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::unexpected(missing_field(key));
    }
    if (!found->is_string()) {
        return std::unexpected(invalid_type(*found, "a string"));
    }
    return found->get<std::string>();
}

std::expected<SpeechSegment, std::string> read_segment(const nlohmann::json& value) {
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "struct TimedSegment"));
    }
    auto start = integer_member(value, "start_ms");
    auto end = integer_member(value, "end_ms");
    auto text = text_member(value, "text");
    for (const auto* error : {start ? nullptr : &start.error(), end ? nullptr : &end.error(),
                              text ? nullptr : &text.error()}) {
        if (error != nullptr) {
            return std::unexpected(*error);
        }
    }
    return SpeechSegment{*start, *end, std::move(*text)};
}

std::expected<AppleSpeechTranscriptionPayload, std::string> read_payload(std::string_view json) {
    auto parsed = json::parse_json_text(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_object()) {
        return std::unexpected(invalid_type(*parsed, "struct AppleSpeechTranscriptionPayload"));
    }
    auto text = text_member(*parsed, "text");
    if (!text) {
        return std::unexpected(text.error());
    }
    AppleSpeechTranscriptionPayload payload{std::move(*text), {}};
    if (const auto segments = parsed->find("segments"); segments != parsed->end()) {
        if (!segments->is_array()) {
            return std::unexpected(invalid_type(*segments, "a sequence"));
        }
        for (const auto& value : *segments) {
            auto segment = read_segment(value);
            if (!segment) {
                return std::unexpected(segment.error());
            }
            payload.segments.push_back(std::move(*segment));
        }
    }
    return payload;
}

}  // namespace

std::expected<std::string, std::string> run_apple_llm(std::string_view system_prompt,
                                                      std::string_view text,
                                                      std::int32_t max_tokens,
                                                      const PlatformBridge& bridge) {
    auto prompt = c_string(system_prompt);
    if (!prompt) {
        return std::unexpected(prompt.error());
    }
    auto body = c_string(text);
    if (!body) {
        return std::unexpected(body.error());
    }
    const BridgeRecord<AppleLLMResponse> response(
        bridge.process_text_with_system_prompt_apple(prompt->c_str(), body->c_str(), max_tokens),
        bridge.free_apple_llm_response);
    if (!response) {
        return std::unexpected("Null response from Apple LLM");
    }
    if (response->status == 1) {
        return bridge_text(response->text).value_or("");
    }
    return std::unexpected(bridge_text(response->error).value_or("Unknown error"));
}

std::expected<FrontmostApp, std::string> frontmost_app_context(const PlatformBridge& bridge) {
    const BridgeRecord<FrontmostAppResponse> response(bridge.get_frontmost_app_context_apple(),
                                                      bridge.free_frontmost_app_response);
    if (!response) {
        return std::unexpected("Null response while looking up frontmost app");
    }
    if (response->status != 1) {
        return std::unexpected(
            bridge_text(response->error).value_or("Unknown frontmost app lookup error"));
    }
    FrontmostApp app{bridge_text(response->bundle_identifier).value_or(""),
                     bridge_text(response->localized_name).value_or("")};
    if (text::trim(app.bundle_id).empty()) {
        return std::unexpected("Frontmost app lookup returned an empty bundle identifier");
    }
    return app;
}

std::expected<AppleSpeechTranscriptionPayload, std::string> apple_speech_transcribe(
    bool progressive, std::span<const float> samples, const std::optional<std::string>& locale,
    const PlatformBridge& bridge) {
    if (samples.empty()) {
        return std::unexpected("Apple SpeechAnalyzer received empty audio.");
    }
    auto locale_text = c_string(locale.value_or(""));
    if (!locale_text) {
        return std::unexpected(fmt::format("Invalid Apple Speech locale: {}", locale_text.error()));
    }
    if (bridge.is_apple_speech_locale_installed(locale_text->c_str()) != 1) {
        log::info(kLogTarget,
                  "Apple Speech model for locale {} is not installed; the first transcription "
                  "will download it (cap: 5 minutes).",
                  locale ? *locale : "(default)");
    }
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(
        samples.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    const BridgeRecord<AppleSpeechTranscriptionResponse> response(
        bridge.transcribe_with_apple_speech(samples.data(), count, 16000, locale_text->c_str(),
                                            progressive ? 1 : 0),
        bridge.free_apple_speech_transcription_response);
    if (!response) {
        return std::unexpected("Null response from Apple SpeechAnalyzer");
    }
    if (response->status != 1) {
        return std::unexpected(
            bridge_text(response->error).value_or("Unknown Apple SpeechAnalyzer error"));
    }
    const auto json = bridge_text(response->json);
    if (!json) {
        return std::unexpected("Apple SpeechAnalyzer returned an empty payload.");
    }
    auto payload = read_payload(*json);
    if (!payload) {
        return std::unexpected(
            fmt::format("Failed to parse Apple Speech payload: {}", payload.error()));
    }
    return payload;
}

}  // namespace wim_dax::llm
