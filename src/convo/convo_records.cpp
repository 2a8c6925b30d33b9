#include "convo/convo_records.h"

#include <chrono>

#include "bindings/json/json_writer.h"
#include "convo/convo_record_fields.h"
#include "platform/json/json_source.h"

namespace wim_dax::convo {
namespace {

template <typename T>
Json written(const T& value) {
    return *bindings::write_json_value(value);
}

constexpr const auto& kModeNames = bindings::EnumNames<ConvoMode>::names;

}  // namespace

std::string_view convo_mode_name(ConvoMode mode) {
    return kModeNames[static_cast<std::size_t>(mode)];
}

std::expected<ConvoMode, std::string> convo_mode_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kModeNames.size(); ++i) {
        if (kModeNames[i] == name) {
            return static_cast<ConvoMode>(i);
        }
    }
    return std::unexpected(json::unknown_variant_message(name, kModeNames));
}

Json to_json(const ConvoTranscriptItem& item) {
    return written(item);
}

Json to_json(const ConvoContextItem& item) {
    return written(item);
}

Json to_json(const std::vector<ConvoContextItem>& items) {
    return written(items);
}

Json to_json(const ConvoActionSuggestion& suggestion) {
    return written(suggestion);
}

Json to_json(const ConvoSessionState& session) {
    return written(session);
}

Json to_json(const ConvoTurnResponse& response) {
    return written(response);
}

Json to_json(const ConvoAvailability& availability) {
    return written(availability);
}

Json to_json(const SettingsCatalogEntry& entry) {
    return written(entry);
}

Json to_json(const std::vector<SettingsCatalogEntry>& entries) {
    return written(entries);
}

Json to_json(const ConvoAudioCaptureStatus& status) {
    return written(status);
}

std::uint64_t now_unix_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace wim_dax::convo
