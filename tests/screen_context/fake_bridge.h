/*
 * Answers capture calls at once from public fields that a test sets beforehand, and keeps the
 * arguments of the latest call for the test to check afterwards. Both capture calls write the same
 * timeout field, so it holds the value of whichever ran last.
 */
#pragma once

// A scripted screen-capture bridge: the permission answer, the bitmap and the text payload it
// hands out, and a count of the calls made.

#include <expected>
#include <optional>
#include <string>

#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::screen_context::test {

class FakeBridge final : public platform::screen_capture::ScreenCaptureBridge {
public:
    bool permission = true;
    // Fails by default, so a test that needs pixels must assign a bitmap first; text succeeds by
    // default with one snippet.
    std::expected<platform::screen_capture::ScreenBitmap, std::string> bitmap =
        std::unexpected("no bitmap");
    std::expected<std::optional<std::string>, std::string> text = std::optional<std::string>(
        R"({"display_id":1,"captured_at_ms":5,"snippets":[{"text":"native","confidence":1,"x":0,"y":0,"width":1,"height":1}]})");
    int text_calls = 0;
    int bitmap_calls = 0;
    std::int32_t last_timeout_ms = 0;
    std::int32_t last_max_words = 0;
    std::string last_quality;

    bool has_screen_recording_permission() override { return permission; }
    std::expected<std::optional<std::string>, std::string> capture_text(
        std::string_view quality, std::int32_t max_words, std::int32_t timeout_ms) override {
        ++text_calls;
        last_quality = quality;
        last_max_words = max_words;
        last_timeout_ms = timeout_ms;
        // Returned as a copy, so repeated calls give the same answer until a test changes the
        // field.
        return text;
    }
    std::expected<platform::screen_capture::ScreenBitmap, std::string> capture_bitmap(
        std::int32_t timeout_ms) override {
        ++bitmap_calls;
        last_timeout_ms = timeout_ms;
        return bitmap;
    }
};

}  // namespace wim_dax::screen_context::test
