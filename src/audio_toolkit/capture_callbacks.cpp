/*
 * Recognises a refused microphone by the wording of its failure, and hands stream failures to the
 * log and then to the consumer's channel.
 */
#include "audio_toolkit/capture_callbacks.h"

#include <array>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";

// The last is the sound server's own wording of a refused client.
constexpr std::array kPermissionMarks = {
    std::string_view("access is denied"), std::string_view("permission denied"),
    std::string_view("0x80070005"), std::string_view("access denied")};

}  // namespace

bool is_permission_error(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Only ASCII letters are folded, so other bytes stay as they are and no locale matters.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // The marks must be lower case, since only the text is folded: "Access Denied" matches "access
    // denied".
    for (const auto mark : kPermissionMarks) {
        if (lower.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void capture_error_callback(const Sender<std::string>& stream_errors, std::string text) {
    // Logged first, because the send moves the text away.
    log::error(kLog, "Microphone stream error: {}", text);
    stream_errors.send(std::move(text));
}

}  // namespace wim_dax::audio_toolkit
