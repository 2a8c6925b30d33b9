#pragma once

// The capture thread's pass: decide whether a capture is due, run it, rank its snippets into
// the cache, keep the status and back off after failures.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "screen_context/capture_engines.h"
#include "screen_context/context_capture_manager.h"
#include "settings/settings_types.h"

namespace wim_dax::screen_context {

// What the loop needs of the rest of the program.
class CaptureLoopHost {
public:
    virtual ~CaptureLoopHost() = default;
    virtual settings::AppSettings settings() = 0;
    // None when the probe fails.
    virtual std::optional<ActiveAppContext> front_app() = 0;
    // Wall-clock ms at which the latest transcription began; 0 before the first.
    virtual std::uint64_t last_transcription_start_ms() = 0;
    virtual ActiveOcrModelRecord active_ocr_model() = 0;
    virtual std::expected<NativeScreenContextPayload, std::string> capture(
        const CaptureRequest& request) = 0;
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
    // What a capture now reads the screen through; none where the session offers no route.
    virtual std::optional<std::string> capture_route() = 0;
    // Why there is none, in the user's words.
    virtual std::string capture_unavailable_reason() {
        return std::string(platform::screen_capture::kNoScreenCapture);
    }
    // False once the program this host serves has gone (tests run several in one process).
    virtual bool running() { return true; }
};

class LoopClock {
public:
    virtual ~LoopClock() = default;
    virtual std::int64_t wall_ms() = 0;
    virtual std::chrono::steady_clock::time_point monotonic() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemLoopClock final : public LoopClock {
public:
    std::int64_t wall_ms() override;
    std::chrono::steady_clock::time_point monotonic() override;
    void sleep(std::chrono::milliseconds duration) override;
};

class CaptureLoop {
public:
    CaptureLoop(ContextCaptureManager& manager, CaptureLoopHost& host, LoopClock& clock);

    // One pass, then its sleep.
    void run_once();
    // Passes while the host runs.
    void run();

private:
    struct Decision;
    std::optional<Decision> decide(const settings::AppSettings& settings,
                                   const std::optional<std::string>& front);
    void capture(const settings::AppSettings& settings, std::string_view source);
    void on_failure(const std::string& error);
    void on_success(const settings::AppSettings& settings, std::string_view source,
                    NativeScreenContextPayload payload);
    // Sets the status under the lock; emits it after unlocking when it changed.
    void set_status(ContextCaptureStatus status, bool clear_request);
    void emit_status(ContextCaptureStatus before, ContextCaptureStatus after);
    std::chrono::milliseconds interval(const settings::AppSettings& settings) const;

    ContextCaptureManager& manager_;
    CaptureLoopHost& host_;
    LoopClock& clock_;
    std::chrono::steady_clock::time_point last_attempt_;
    std::optional<std::string> previous_app_;
    bool route_checked_ = false;
};

// 30 s for a permission failure; else 2000 (3000 for an unavailable display) ms doubled per
// failure up to the fifth, capped at 20 s.
std::uint64_t capture_back_off_ms(std::string_view error, std::uint32_t failures);

}  // namespace wim_dax::screen_context
