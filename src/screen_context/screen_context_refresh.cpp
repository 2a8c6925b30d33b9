#include "screen_context/screen_context_refresh.h"

#include <algorithm>
#include <set>

#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "screen_context/snippet_ranking.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_excluded_bundle_ids.h"
#include "settings/field/screen_context_stale_threshold_ms.h"

namespace wim_dax::screen_context {
namespace {

constexpr std::string_view kRefreshReason = "dictation_stop_refresh";

ContextSnippet ax_piece(std::string text) {
    return {.text = std::move(text), .confidence = 1.0f, .source = "ax", .score = 10000.0f};
}

bool is_excluded(const settings::AppSettings& settings,
                 const std::optional<ActiveAppContext>& app) {
    return app &&
           std::ranges::any_of(settings::field::screen_context_excluded_bundle_ids(settings),
                               [&](const std::string& excluded) {
                                   return text::equals_ignore_ascii_case(excluded, app->bundle_id);
                               });
}

bool fits_focused_text(const ScreenContextSnapshot& entry, std::string_view focused) {
    const std::string wanted = normalize_alphanumeric_lowercase(focused);
    if (wanted.empty()) {
        return false;
    }
    for (const ContextSnippet& snippet : entry.snippets) {
        const std::string text = normalize_alphanumeric_lowercase(snippet.text);
        if (!text.empty() &&
            (text.find(wanted) != std::string::npos || wanted.find(text) != std::string::npos)) {
            return true;
        }
    }
    const std::vector<std::string> words = significant_words(focused);
    if (words.empty()) {
        return false;
    }
    std::set<std::string> seen;
    for (const ContextSnippet& snippet : entry.snippets) {
        for (std::string& word : significant_words(snippet.text)) {
            seen.insert(std::move(word));
        }
    }
    const auto matched =
        std::ranges::count_if(words, [&](const auto& w) { return seen.contains(w); });
    return matched >= (words.size() <= 2 ? 1 : 2);
}

ScreenContextSnapshot use_entry(ScreenContextSnapshot entry,
                                const std::optional<ActiveAppContext>& app,
                                const std::optional<std::string>& focused) {
    if (app) {
        entry.active_app = app;
    }
    entry.focused_text = focused;
    if (focused && !text::is_blank(*focused) &&
        std::ranges::none_of(entry.snippets, [&](const ContextSnippet& snippet) {
            return snippet.source == "ax" && snippet.text == *focused;
        })) {
        entry.snippets.insert(entry.snippets.begin(), ax_piece(*focused));
    }
    return entry;
}

}  // namespace

std::optional<ScreenContextSnapshot> refresh_screen_context_on_dictation_stop(
    ContextCaptureManager& manager, const settings::AppSettings& settings,
    std::optional<ActiveAppContext> target, RefreshSources& sources) {
    if (!settings::field::screen_context_enabled(settings)) {
        return std::nullopt;
    }
    std::optional<ActiveAppContext> app =
        target ? std::move(target) : sources.frontmost_app_context();
    const std::int64_t now = wall_clock_ms();
    const bool shareable = !settings::field::local_privacy_mode(settings);
    const std::optional<std::string> focused = sources.read_focused_text_for_app(app);
    if (is_excluded(settings, app)) {
        return focused_text_only_context(std::move(app), focused, now, shareable);
    }
    std::optional<ScreenContextSnapshot> entry;
    {
        const auto access = manager.lock();
        entry = find_cached_screen_context(
            access.cache(), app ? std::optional<std::string_view>(app->bundle_id) : std::nullopt,
            settings::field::screen_context_stale_threshold_ms(settings), now);
    }
    const bool usable = entry && (!focused || text::is_blank(*focused) ||
                                  fits_focused_text(*entry, text::trim(*focused)));
    if (!usable) {
        manager.request_immediate_capture(kRefreshReason);
        return focused_text_only_context(std::move(app), focused, now, shareable);
    }
    return use_entry(std::move(*entry), app, focused);
}

std::optional<ScreenContextSnapshot> focused_text_only_context(
    std::optional<ActiveAppContext> app, const std::optional<std::string>& focused_text,
    std::int64_t now_ms, bool shareable) {
    if (!focused_text || text::is_blank(*focused_text)) {
        return std::nullopt;
    }
    const std::string trimmed(text::trim(*focused_text));
    return ScreenContextSnapshot{.snippets = {ax_piece(trimmed)},
                                 .source = "ax_only",
                                 .active_app = std::move(app),
                                 .focused_text = trimmed,
                                 .captured_at_ms = now_ms,
                                 .display_id = 0,
                                 .shareable = shareable};
}

std::uint64_t capture_age_ms(const ScreenContextSnapshot& capture, std::int64_t now_ms) {
    return static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, saturating_age(now_ms, capture.captured_at_ms)));
}

bool is_fresh(const settings::AppSettings& settings, std::uint64_t age_ms) {
    return age_ms <= settings::field::screen_context_stale_threshold_ms(settings);
}

std::string normalize_alphanumeric_lowercase(std::string_view text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (text::is_alphanumeric(text::next_char(text, at))) {
            kept += text.substr(start, at - start);
        }
    }
    return text::to_lower(kept);
}

}  // namespace wim_dax::screen_context
