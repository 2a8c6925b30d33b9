#pragma once

// The screen context of a dictation once it stopped: the cached capture of its target
// application, checked against the focused field and joined by its text; otherwise the field
// alone, and a new capture is asked for. It never waits for a capture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen_context/context_capture_manager.h"
#include "settings/settings_types.h"

namespace wim_dax::screen_context {

// Where the refresh reads the front application and the focused field.
class RefreshSources {
public:
    virtual ~RefreshSources() = default;
    // None when the probe fails.
    virtual std::optional<ActiveAppContext> frontmost_app_context() = 0;
    // The focused field's text of that application; none when unreadable.
    virtual std::optional<std::string> read_focused_text_for_app(
        const std::optional<ActiveAppContext>& app) = 0;
};

// Reads nothing: no front application, no focused field.
class NoRefreshSources final : public RefreshSources {
public:
    std::optional<ActiveAppContext> frontmost_app_context() override { return std::nullopt; }
    std::optional<std::string> read_focused_text_for_app(
        const std::optional<ActiveAppContext>&) override {
        return std::nullopt;
    }
};

std::optional<ScreenContextSnapshot> refresh_screen_context_on_dictation_stop(
    ContextCaptureManager& manager, const settings::AppSettings& settings,
    std::optional<ActiveAppContext> target, RefreshSources& sources);

// An "ax_only" entry of the trimmed focused text; none when it is blank.
std::optional<ScreenContextSnapshot> focused_text_only_context(
    std::optional<ActiveAppContext> app, const std::optional<std::string>& focused_text,
    std::int64_t now_ms, bool shareable);

// Milliseconds since the capture was taken, measured when asked (a history record measures it
// when it is made); 0 for one stamped later than now.
std::uint64_t capture_age_ms(const ScreenContextSnapshot& capture,
                             std::int64_t now_ms = wall_clock_ms());
// An age within `screen_context_stale_threshold_ms`.
bool is_fresh(const settings::AppSettings& settings, std::uint64_t age_ms);

// Alphanumeric characters only, each in its full lower-case mapping.
std::string normalize_alphanumeric_lowercase(std::string_view text);

}  // namespace wim_dax::screen_context
