#include "screen_context/screen_context_refresh.h"

#include <gtest/gtest.h>

#include "platform/text/trim.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_excluded_bundle_ids.h"
#include "settings/field/screen_context_stale_threshold_ms.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"

namespace wim_dax::screen_context {
namespace {

const ActiveAppContext kEditor{"org.example.Editor", "Editor"};
const ActiveAppContext kMail{"org.example.mail", "Mail"};

class ScriptedSources final : public RefreshSources {
public:
    std::optional<ActiveAppContext> front;
    std::optional<std::string> focused;
    std::optional<ActiveAppContext> asked_for;

    std::optional<ActiveAppContext> frontmost_app_context() override { return front; }
    std::optional<std::string> read_focused_text_for_app(
        const std::optional<ActiveAppContext>& app) override {
        asked_for = app;
        return focused;
    }
};

ScreenContextSnapshot cached(const ActiveAppContext& app, std::vector<std::string> texts,
                             std::int64_t age_ms) {
    ScreenContextSnapshot entry{.source = "periodic",
                                .active_app = app,
                                .captured_at_ms = wall_clock_ms() - age_ms,
                                .display_id = 4,
                                .shareable = true};
    for (std::string& text : texts) {
        entry.snippets.push_back({.text = std::move(text), .confidence = 0.9f, .score = 50.0f});
    }
    return entry;
}

struct Case {
    const char* name;
    bool enabled = true;
    std::vector<std::string> excluded;
    std::uint32_t stale_ms = 10000;
    std::optional<ActiveAppContext> target = kEditor;
    std::vector<ScreenContextSnapshot> cache;
    std::optional<std::string> focused;
    // Expected.
    std::optional<std::string> source;  // none: no context
    std::vector<std::string> texts;
    bool requested = false;
};

std::vector<std::string> texts_of(const ScreenContextSnapshot& entry) {
    std::vector<std::string> out;
    for (const auto& snippet : entry.snippets) {
        out.push_back(snippet.source + ":" + snippet.text);
    }
    return out;
}

TEST(ScreenContextRefresh, PicksTheEntryOfTheTargetOrFallsBackToTheField) {
    const ActiveAppContext upper_case{"ORG.EXAMPLE.EDITOR", "Editor"};
    const Case cases[] = {
        {.name = "off", .enabled = false, .cache = {cached(kEditor, {"x"}, 0)}, .focused = "text"},
        {.name = "excluded app",
         .excluded = {"org.example.editor"},
         .cache = {cached(kEditor, {"abc"}, 0)},
         .focused = "  abc  ",
         .source = "ax_only",
         .texts = {"ax:abc"}},
        {.name = "excluded app, empty field", .excluded = {"org.example.editor"}, .focused = "   "},
        {.name = "another app's entry only",
         .cache = {cached(kMail, {"hello"}, 0)},
         .focused = "hello",
         .source = "ax_only",
         .texts = {"ax:hello"},
         .requested = true},
        {.name = "another app's entry, no field",
         .cache = {cached(kMail, {"hello"}, 0)},
         .requested = true},
        {.name = "5 s old beyond 4000",
         .stale_ms = 4000,
         .cache = {cached(kEditor, {"a"}, 5000)},
         .requested = true},
        {.name = "5 s old within 6000",
         .stale_ms = 6000,
         .cache = {cached(kEditor, {"a"}, 5000)},
         .source = "periodic",
         .texts = {"ocr:a"}},
        {.name = "bundle ids differ in ASCII case",
         .target = upper_case,
         .cache = {cached(kEditor, {"a"}, 0)},
         .source = "periodic",
         .texts = {"ocr:a"}},
        {.name = "normalised containment",
         .cache = {cached(kEditor, {"Hello, World!"}, 0)},
         .focused = "hello world",
         .source = "periodic",
         .texts = {"ax:hello world", "ocr:Hello, World!"}},
        {.name = "one word of three",
         .cache = {cached(kEditor, {"alpha release notes"}, 0)},
         .focused = "alpha beta gamma",
         .source = "ax_only",
         .texts = {"ax:alpha beta gamma"},
         .requested = true},
        {.name = "snippet inside the field",
         .cache = {cached(kEditor, {"beta"}, 0)},
         .focused = "alpha beta",
         .source = "periodic",
         .texts = {"ax:alpha beta", "ocr:beta"}},
        {.name = "two of three words",
         .cache = {cached(kEditor, {"gamma alpha x", "zeta"}, 0)},
         .focused = "alpha, beta gamma",
         .source = "periodic",
         .texts = {"ax:alpha, beta gamma", "ocr:gamma alpha x", "ocr:zeta"}},
        {.name = "punctuation only",
         .cache = {cached(kEditor, {"!!!"}, 0)},
         .focused = "!!!",
         .source = "ax_only",
         .texts = {"ax:!!!"},
         .requested = true},
        {.name = "blank field uses the entry",
         .cache = {cached(kEditor, {"a"}, 0)},
         .focused = " ",
         .source = "periodic",
         .texts = {"ocr:a"}},
        {.name = "newest of the app wins",
         .cache = {cached(kEditor, {"old"}, 3000), cached(kEditor, {"new"}, 1000),
                   cached(kMail, {"mail"}, 0)},
         .source = "periodic",
         .texts = {"ocr:new"}},
    };
    for (const Case& c : cases) {
        ContextCaptureManager manager;
        manager.lock().cache() = SnapshotCache(c.cache.begin(), c.cache.end());
        settings::SettingsCopy settings;
        settings::field::screen_context_enabled(*settings) = c.enabled;
        settings::field::screen_context_excluded_bundle_ids(*settings) = c.excluded;
        settings::field::screen_context_stale_threshold_ms(*settings) = c.stale_ms;
        ScriptedSources sources;
        sources.focused = c.focused;
        const auto result =
            refresh_screen_context_on_dictation_stop(manager, *settings, c.target, sources);
        ASSERT_EQ(result.has_value(), c.source.has_value()) << c.name;
        const auto access = manager.lock();
        EXPECT_EQ(access.state().immediate_requested, c.requested) << c.name;
        EXPECT_EQ(access.cache().size(), c.cache.size()) << c.name << ": cache untouched";
        if (!result) {
            continue;
        }
        EXPECT_EQ(result->source, *c.source) << c.name;
        EXPECT_EQ(texts_of(*result), c.texts) << c.name;
        EXPECT_EQ(result->focused_text, *c.source == "ax_only"
                                            ? std::optional(std::string(text::trim(*c.focused)))
                                            : c.focused)
            << c.name;
        EXPECT_EQ(result->active_app, c.target) << c.name;
        if (*c.source == "ax_only") {
            EXPECT_EQ(result->display_id, 0u) << c.name;
            EXPECT_NEAR(static_cast<double>(result->captured_at_ms),
                        static_cast<double>(wall_clock_ms()), 1000.0)
                << c.name;
        } else {
            EXPECT_EQ(result->display_id, 4u) << c.name << ": kept as cached";
        }
    }
}

TEST(ScreenContextRefresh, RequestMarksPendingUnlessPermissionIsDenied) {
    for (const auto [before, after] :
         {std::pair{ContextCaptureStatus::Ready, ContextCaptureStatus::Pending},
          {ContextCaptureStatus::PermissionDenied, ContextCaptureStatus::PermissionDenied}}) {
        ContextCaptureManager manager;
        manager.lock().state().status = before;
        ScriptedSources sources;
        wim_dax::test::LogCapture logs;
        EXPECT_FALSE(refresh_screen_context_on_dictation_stop(manager, *settings::SettingsCopy(),
                                                              kEditor, sources));
        EXPECT_EQ(manager.lock().state().status, after);
        EXPECT_TRUE(
            logs.contains("Requested immediate screen context capture: dictation_stop_refresh"));
    }
}

TEST(ScreenContextRefresh, ReadsTheFrontAppWithoutATarget) {
    ContextCaptureManager manager;
    manager.lock().cache() = {cached(kMail, {"mail text"}, 0)};
    ScriptedSources sources;
    sources.front = kMail;
    const auto result = refresh_screen_context_on_dictation_stop(manager, *settings::SettingsCopy(),
                                                                 std::nullopt, sources);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->active_app, kMail);
    EXPECT_EQ(sources.asked_for, kMail);
}

TEST(ScreenContextRefresh, NoSecondAxCopy) {
    ContextCaptureManager manager;
    auto entry = cached(kEditor, {"notes"}, 0);
    entry.snippets.insert(entry.snippets.begin(),
                          {.text = "draft notes", .confidence = 1.0f, .source = "ax"});
    manager.lock().cache() = {entry};
    ScriptedSources sources;
    sources.focused = "draft notes";
    const auto result = refresh_screen_context_on_dictation_stop(manager, *settings::SettingsCopy(),
                                                                 kEditor, sources);
    ASSERT_TRUE(result);
    EXPECT_EQ(texts_of(*result), (std::vector<std::string>{"ax:draft notes", "ocr:notes"}));
}

TEST(ScreenContextRefresh, TheRecordMeasuresTheAgeWhenItIsMade) {
    ContextCaptureManager manager;
    manager.lock().cache() = {cached(kEditor, {"notes"}, 7000)};
    settings::SettingsCopy settings;
    settings::field::screen_context_stale_threshold_ms(*settings) = 8000;
    ScriptedSources sources;
    const auto used =
        refresh_screen_context_on_dictation_stop(manager, *settings, kEditor, sources);
    ASSERT_TRUE(used) << "7000 ms old is within 8000";
    const std::int64_t recorded_at = used->captured_at_ms + 7000 + 2000;
    EXPECT_EQ(capture_age_ms(*used, recorded_at), 9000u) << "the cached capture time is kept";
    EXPECT_FALSE(is_fresh(*settings, capture_age_ms(*used, recorded_at))) << "recorded as stale";
    EXPECT_EQ(capture_age_ms(*used, used->captured_at_ms - 5), 0u) << "a capture in the future";
}

TEST(ScreenContextRefresh, NormalisesAlphanumericText) {
    EXPECT_EQ(normalize_alphanumeric_lowercase("Hello, World 42!"), "helloworld42");
    EXPECT_EQ(normalize_alphanumeric_lowercase("Straße İ"), "straßei̇");
}

}  // namespace
}  // namespace wim_dax::screen_context
