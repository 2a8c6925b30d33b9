#pragma once

// The adapters the rest of the program calls instead of the platform bridge: the on-device
// language model, the front application and system speech recognition. Each copies what it
// needs out of the bridge's record, hands the record back once, and turns failures into text.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "llm/platform_bridge.h"

namespace wim_dax::llm {

struct FrontmostApp {
    std::string bundle_id;
    std::string localized_name;
    bool operator==(const FrontmostApp&) const = default;
};

struct SpeechSegment {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string text;
    bool operator==(const SpeechSegment&) const = default;
};

struct AppleSpeechTranscriptionPayload {
    std::string text;
    std::vector<SpeechSegment> segments;
};

// 0 asks for no limit of the caller's own; translation passes 800.
std::expected<std::string, std::string> run_apple_llm(
    std::string_view system_prompt, std::string_view text, std::int32_t max_tokens,
    const PlatformBridge& bridge = system_platform_bridge());

std::expected<FrontmostApp, std::string> frontmost_app_context(
    const PlatformBridge& bridge = system_platform_bridge());

// Mono samples at 16 kHz; no locale stands for the default one.
std::expected<AppleSpeechTranscriptionPayload, std::string> apple_speech_transcribe(
    bool progressive, std::span<const float> samples, const std::optional<std::string>& locale,
    const PlatformBridge& bridge = system_platform_bridge());

}  // namespace wim_dax::llm
