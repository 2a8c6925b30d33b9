/*
 * Fills the configuration from a table that ties each JSON key to a struct member, so one loop
 * reads and checks them all. Rules that need the finished values, the default length and the
 * non-zero dimensions, come after the loop. A new member needs a row in the table, or it keeps its
 * initial value whatever the JSON says.
 */
#include "stt/engines/moonshine_streaming/streaming_config.h"

#include <limits>
#include <string_view>

#include <fmt/core.h>

namespace wim_dax::stt::engines::moonshine_streaming {
namespace {

constexpr std::uint64_t kDefaultMaxSeqLen = 448;

struct Key {
    std::string_view name;
    // Pointer to the member that receives the value.
    std::uint64_t StreamingConfig::*field;
    bool is_size;  // token ids may be any non-negative value
};

// In the order they are read.
constexpr Key kKeys[] = {
    {"max_seq_len", &StreamingConfig::max_seq_len, true},
    {"encoder_dim", &StreamingConfig::encoder_dim, true},
    {"decoder_dim", &StreamingConfig::decoder_dim, true},
    {"depth", &StreamingConfig::depth, true},
    {"nheads", &StreamingConfig::nheads, true},
    {"head_dim", &StreamingConfig::head_dim, true},
    {"vocab_size", &StreamingConfig::vocab_size, true},
    {"bos_id", &StreamingConfig::bos_id, false},
    {"eos_id", &StreamingConfig::eos_id, false},
    {"frame_len", &StreamingConfig::frame_len, true},
    {"total_lookahead", &StreamingConfig::total_lookahead, true},
    {"d_model_frontend", &StreamingConfig::d_model_frontend, true},
    {"c1", &StreamingConfig::c1, true},
    {"c2", &StreamingConfig::c2, true},
};

// The key's value when it is a JSON integer within the signed 64-bit range, else 0.
std::int64_t integer_value(const nlohmann::json& json, std::string_view key) {
    // A document that is not an object thus reads as all zeros and is refused later for its zero
    // depth.
    if (!json.is_object()) {
        return 0;
    }
    const auto found = json.find(key);
    if (found == json.end()) {
        return 0;
    }
    // Must come before the signed case, as is_number_integer is also true for unsigned values and
    // a huge one would turn negative. 9223372036854775808 is one too large and gives 0.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    // A fraction such as 12.0 or a string such as "12" gives 0.
    return found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

}  // namespace

std::expected<StreamingConfig, EngineError> parse_streaming_config(const nlohmann::json& json) {
    StreamingConfig config;
    for (const Key& key : kKeys) {
        const std::int64_t value = integer_value(json, key.name);
        // Applies to token ids too, and comes before the cast below, which would turn -1 into a
        // huge number.
        if (value < 0) {
            return std::unexpected(EngineError::config(
                fmt::format("Invalid streaming config: {} is {}, but it must not be negative",
                            key.name, value)));
        }
        // 1048576 is still accepted, 1048577 is not.
        if (key.is_size && static_cast<std::uint64_t>(value) > kMaxConfigValue) {
            return std::unexpected(EngineError::config(
                fmt::format("Invalid streaming config: {} is {}, but it must be at most {}",
                            key.name, value, kMaxConfigValue)));
        }
        config.*key.field = static_cast<std::uint64_t>(value);
    }
    // The loop has overwritten the member's initial 448 with 0 if the key was absent, so the
    // default is put back here.
    if (config.max_seq_len == 0) {
        config.max_seq_len = kDefaultMaxSeqLen;
    }
    if (config.decoder_dim == 0 || config.depth == 0 || config.vocab_size == 0) {
        return std::unexpected(EngineError::config(
            "Invalid streaming config: depth, decoder_dim, and vocab_size must be > 0"));
    }
    return config;
}

}  // namespace wim_dax::stt::engines::moonshine_streaming
