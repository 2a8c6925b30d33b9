/*
 * Reads typed values from a model's metadata. read_metadata_string is the base: it separates a
 * failed lookup, which is an error, from a value that is absent or unusable, which is nullopt. The
 * integer and float list readers build on it and parse the text strictly, so a malformed value is
 * a Config error naming the key and is not treated as absent.
 */
#include "stt/engines/model_metadata.h"

#include <charconv>
#include <limits>
#include <system_error>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::stt::engines {
namespace {

// Scans the digits one by one, like the integer parser the model files were written for: the
// first fault met (a non-digit, or leaving the range) is the one reported.
std::expected<std::int32_t, std::string_view> parse_i32(std::string_view text) {
    // Error texts in both parsers are string literals, so the returned views stay valid after the
    // call.
    constexpr std::string_view kInvalid = "invalid digit found in string";
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // A sign needs at least one digit after it.
        if (text.empty()) {
            return std::unexpected(kInvalid);
        }
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::unexpected(kInvalid);
        }
        // Negative numbers are built downwards: "-12" goes 0, -1, -12. Checking the range after
        // each digit keeps the 64-bit value from overflowing however long the text is, and makes
        // "99999999999x" too large and not an invalid digit.
        value = value * 10 + (negative ? -(c - '0') : (c - '0'));
        if (value > std::numeric_limits<std::int32_t>::max()) {
            return std::unexpected("number too large to fit in target type");
        }
        if (value < std::numeric_limits<std::int32_t>::min()) {
            return std::unexpected("number too small to fit in target type");
        }
    }
    return static_cast<std::int32_t>(value);
}

std::expected<float, std::string_view> parse_float(std::string_view text) {
    if (text.empty()) {
        return std::unexpected("cannot parse float from empty string");
    }
    constexpr std::string_view kInvalid = "invalid float literal";
    // from_chars accepts a leading minus but no plus, so the plus is removed here. A second sign
    // must be refused by hand, or "+-1" would be read as -1.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') {
            return std::unexpected(kInvalid);
        }
    }
    const char* end = text.data() + text.size();
    float value = 0.0f;
    auto result = std::from_chars(text.data(), end, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the float range: go through double so that overflow gives infinity.
        double wide = 0.0;
        // Values too small for a float can come this way too: 1e-50 fits a double and narrows to
        // 0.
        result = std::from_chars(text.data(), end, wide);
        value = static_cast<float>(wide);
    }
    // Comparing the end pointer rejects trailing text, as in "1.5x".
    if (result.ec != std::errc() || result.ptr != end) {
        return std::unexpected(kInvalid);
    }
    return value;
}

}  // namespace

std::expected<std::optional<std::string>, EngineError> read_metadata_string(
    const OnnxSession& session, std::string_view key) {
    auto value = session.metadata_value(key);
    if (!value) {
        return std::unexpected(EngineError::config(
            fmt::format("failed to read metadata '{}': {}", key, value.error())));
    }
    // Empty text and invalid UTF-8 count as absent. The test for a missing value must come first,
    // since the other two dereference it.
    if (!*value || (*value)->empty() || !text::is_valid_utf8(**value)) {
        return std::nullopt;
    }
    return std::move(*value);
}

std::expected<std::optional<std::int32_t>, EngineError> read_metadata_i32(
    const OnnxSession& session, std::string_view key, std::optional<std::int32_t> fallback) {
    const auto text = read_metadata_string(session, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!*text) {
        // The fallback stands in for an absent value; text that fails to parse is an error even
        // when a fallback is given.
        return fallback;
    }
    const auto value = parse_i32(**text);
    if (!value) {
        return std::unexpected(
            EngineError::config(fmt::format("failed to parse '{}': {}", key, value.error())));
    }
    return *value;
}

std::expected<std::optional<std::vector<float>>, EngineError> read_metadata_floats(
    const OnnxSession& session, std::string_view key) {
    const auto text = read_metadata_string(session, key);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (!*text) {
        return std::nullopt;
    }
    std::vector<float> values;
    std::string_view rest = **text;
    while (true) {
        const std::size_t comma = rest.find(',');
        // On the last item `comma` is npos and substr takes the remainder. Spaces around items are
        // allowed, but an empty item is an error, so "1,2," fails after its second comma.
        const auto value = parse_float(text::trim(rest.substr(0, comma)));
        if (!value) {
            return std::unexpected(EngineError::config(
                fmt::format("failed to parse floats in '{}': {}", key, value.error())));
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return values;
}

}  // namespace wim_dax::stt::engines
