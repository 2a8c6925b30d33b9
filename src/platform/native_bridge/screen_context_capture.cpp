/*
 * Runs a screen capture as a separate task, waits for it up to a time limit and packs the outcome
 * into a C record. Text and bitmap captures take the same path: begin_capture checks permission,
 * picks the display and takes the busy flag, then run_capture starts the work and waits. The flag
 * belongs to the work and not to the waiting caller, so after a timeout new captures are refused
 * until the late work has ended.
 */
#include "platform/native_bridge/screen_context_capture.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/native_bridge/bridge_record.h"
#include "platform/native_bridge/capture_task.h"
#include "platform/native_bridge/ocr_snippets.h"
#include "platform/screen_capture/screen_capture_bridge.h"

namespace wim_dax::platform::native_bridge {
namespace {

using screen_capture::DisplayArea;
using screen_capture::ScreenBitmap;

constexpr std::string_view kNoActiveDisplay =
    "Could not determine the active display for screen capture.";
constexpr std::string_view kCaptureTimedOut = "Timed out while capturing screen context.";

std::int64_t wall_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The wait is at least 100 ms: -5, 0 and 50 all become 100, while 3000 stays 3000.
std::chrono::milliseconds wait_limit(std::int32_t timeout_ms) {
    return std::chrono::milliseconds(std::max(timeout_ms, 100));
}

// The recognition stops this long before the caller stops waiting, so that its lines are
// handed over in time even on a busy machine.
std::chrono::steady_clock::time_point reading_deadline(std::chrono::steady_clock::time_point until,
                                                       std::int32_t timeout_ms) {
    // A sixth of the wait, but at least 40 ms. With 3000 ms the reading stops 500 ms early; with
    // 100 ms a sixth would be 16, so 40 is taken and 60 ms remain for capture and reading.
    return until - std::max(wait_limit(timeout_ms) / 6, std::chrono::milliseconds(40));
}

// Starts `work` on the capture thread and waits for it until then; the guard goes back when it
// ends.
template <typename Value>
std::optional<CaptureOutcome<Value>> run_capture(const std::shared_ptr<std::atomic<bool>>& busy,
                                                 std::chrono::steady_clock::time_point until,
                                                 std::function<CaptureOutcome<Value>()> work) {
    // Shared with the task, which may finish after this function has stopped waiting and still
    // needs a place for its outcome.
    auto hand_over = std::make_shared<CaptureHandOver<Value>>();
    // The callback holds its own shared_ptr to the flag, so clearing it does not depend on the
    // capturer still being there.
    const auto failed =
        start_capture_task<Value>(hand_over, std::move(work), [busy] { busy->store(false); });
    // No work started that would clear the flag at its end. Left set, it would make begin_capture
    // refuse every later capture.
    if (failed) {
        busy->store(false);
        return CaptureOutcome<Value>{.error = *failed};
    }
    // Empty when `until` passes first, which the callers report as a timeout, apart from an
    // outcome that carries an error.
    return hand_over->wait_until(until);
}

}  // namespace

ScreenContextCapturer::ScreenContextCapturer(std::shared_ptr<ScreenSource> source)
    : source_(std::move(source)), busy_(std::make_shared<std::atomic<bool>>(false)) {}

std::int32_t ScreenContextCapturer::check_permission() {
    return source_->recording_permitted() ? 1 : 0;
}

// On success the caller holds the busy flag and must go on to run_capture, which sees to its
// return. On an error this call has not taken it.
std::expected<DisplayArea, std::string> ScreenContextCapturer::begin_capture() {
    if (!source_->recording_permitted()) {
        return std::unexpected(source_->unavailable_reason());
    }
    auto display = source_->active_display();
    if (!display) {
        return std::unexpected(std::string(kNoActiveDisplay));
    }
    // Taken last, so that the failing checks above have nothing to give back. The exchange tests
    // and sets in one step: of two callers arriving together one gets the flag, and the other
    // leaves it untouched.
    bool expected_free = false;
    if (!busy_->compare_exchange_strong(expected_free, true)) {
        return std::unexpected(std::string(screen_capture::kCaptureInProgress));
    }
    return *display;
}

ScreenContextCaptureResponse* ScreenContextCapturer::capture_text(const char* quality,
                                                                  std::int32_t word_budget,
                                                                  std::int32_t timeout_ms) {
    const auto display = begin_capture();
    if (!display) {
        return failure_record<ScreenContextCaptureResponse>(display.error());
    }
    const auto until = std::chrono::steady_clock::now() + wait_limit(timeout_ms);
    // The work may outlive this call, so it captures by value: the source through its shared_ptr,
    // and the caller's quality text as a copy, with null becoming "". A negative budget becomes 0,
    // which keeps every word.
    std::function<CaptureOutcome<std::string>()> work =
        [source = source_, chosen = *display,
         quality = std::string(quality != nullptr ? quality : ""),
         budget = std::max(word_budget, 0),
         read_by = reading_deadline(until, timeout_ms)]() -> CaptureOutcome<std::string> {
        const auto picture = source->capture_display(chosen);
        if (!picture) {
            return {.error = picture.error()};
        }
        auto reading = source->recognize_text(*picture, quality, read_by);
        if (!reading) {
            return {.error = reading.error()};
        }
        // Nothing read in the time: an empty capture would hide the last good one from readers.
        if (!reading->complete && reading->lines.empty()) {
            return {.error = std::string(kCaptureTimedOut)};
        }
        // An incomplete reading that has some lines gets here too and counts as a success. The
        // time is that of the finished reading, not of the picture.
        const std::int64_t recognized_at = wall_clock_ms();
        return {.value = screen_context_payload_json(
                    chosen.display_id, recognized_at,
                    snippets_from_lines(std::move(reading->lines), budget))};
    };
    const auto outcome = run_capture(busy_, until, std::move(work));
    if (!outcome) {
        return failure_record<ScreenContextCaptureResponse>(kCaptureTimedOut);
    }
    if (!outcome->value) {
        return failure_record<ScreenContextCaptureResponse>(
            outcome->error.value_or("Unknown screen context capture error."));
    }
    auto* response = new_bridge_record<ScreenContextCaptureResponse>();
    response->json = copy_bridge_text(*outcome->value);
    response->status = 1;
    return response;
}

ScreenContextBitmapResponse* ScreenContextCapturer::capture_bitmap(std::int32_t timeout_ms) {
    const auto display = begin_capture();
    if (!display) {
        return failure_record<ScreenContextBitmapResponse>(display.error());
    }
    std::function<CaptureOutcome<ScreenBitmap>()> work =
        [source = source_, chosen = *display]() -> CaptureOutcome<ScreenBitmap> {
        auto picture = source->capture_display(chosen);
        if (!picture) {
            return {.error = picture.error()};
        }
        return {.value = std::move(picture->bitmap)};
    };
    // The time limit starts here, after the permission and display checks, which are not counted
    // in it.
    auto outcome = run_capture(busy_, std::chrono::steady_clock::now() + wait_limit(timeout_ms),
                               std::move(work));
    if (!outcome) {
        return failure_record<ScreenContextBitmapResponse>(
            "Timed out while capturing the display bitmap.");
    }
    if (!outcome->value) {
        return failure_record<ScreenContextBitmapResponse>(
            outcome->error.value_or("Unknown bitmap capture error."));
    }
    const ScreenBitmap& bitmap = *outcome->value;
    if (bitmap.width < 1 || bitmap.height < 1) {
        return failure_record<ScreenContextBitmapResponse>(kRenderFailed);
    }
    // The bitmap goes away with `outcome`, so the record gets its own copy, from malloc as the
    // bridge's records require.
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(bitmap.pixels.size()));
    if (pixels == nullptr) {
        return failure_record<ScreenContextBitmapResponse>(kRenderFailed);
    }
    std::memcpy(pixels, bitmap.pixels.data(), bitmap.pixels.size());
    auto* response = new_bridge_record<ScreenContextBitmapResponse>();
    response->pixels = pixels;
    response->width = bitmap.width;
    response->height = bitmap.height;
    // Four bytes a pixel and no padding: a width of 1920 gives 7680 bytes a row.
    response->bytes_per_row = bitmap.width * 4;
    response->display_id = display->display_id;
    // Stamped after the wait and the copy, so it is slightly later than the moment the picture
    // shows.
    response->captured_at_ms = wall_clock_ms();
    response->status = 1;
    return response;
}

}  // namespace wim_dax::platform::native_bridge
