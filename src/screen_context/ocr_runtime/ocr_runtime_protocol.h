#pragma once

// The OCR runtime's JSON-lines protocol: one compact request object per line on its standard
// input, one response object per line on its standard output.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screen_context/capture_payload.h"

namespace wim_dax::screen_context::ocr_runtime {

// The runtime's snippets carry the fields, types and box convention of a capture's snippets.
using RawSnippet = NativeScreenContextSnippet;

// Unknown keys are ignored; a missing or null optional key counts as absent.
struct ResponseEnvelope {
    std::optional<std::string> error;
    std::optional<std::vector<RawSnippet>> snippets;
    std::optional<nlohmann::json> info;
    std::uint64_t request_id = 0;  // a missing key reads as 0
    std::optional<bool> ok;
};

// {"request_id":<id>,"op":"<op>",<the parameters' entries in key order>} without the line feed.
// Null parameters add nothing; anything but an object or null fails with "Failed to encode OCR
// request: {}".
std::expected<std::string, std::string> ocr_request_line(std::uint64_t request_id,
                                                         std::string_view op,
                                                         const nlohmann::json& parameters);

// One object, with only white space after it; fails with the JSON reader's message.
std::expected<ResponseEnvelope, std::string> parse_response_envelope(std::string_view line);

}  // namespace wim_dax::screen_context::ocr_runtime
