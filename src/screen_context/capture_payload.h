#pragma once

// The result of one capture, whatever engine made it, and its JSON wire form.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::screen_context {

// The box is normalised to the frame (0 to 1) with the origin at the bottom left.
struct NativeScreenContextSnippet {
    std::string text;
    float confidence = 0.0f;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const NativeScreenContextSnippet&) const = default;
};

struct NativeScreenContextPayload {
    std::uint32_t display_id = 0;
    std::int64_t captured_at_ms = 0;
    std::vector<NativeScreenContextSnippet> snippets;
    bool operator==(const NativeScreenContextPayload&) const = default;
};

inline constexpr std::string_view kEmptyPayloadJson =
    R"({"display_id":0,"captured_at_ms":0,"snippets":[]})";

// An object with the three keys, or an array of the fields in order (each snippet an object or
// an array of six); unknown keys are ignored. Fails with the JSON reader's message.
std::expected<NativeScreenContextPayload, std::string> parse_native_payload(std::string_view json);
std::string native_payload_json(const NativeScreenContextPayload& payload);

}  // namespace wim_dax::screen_context
