#include "commands/screen_context_settings/screen_context_settings.h"

#include "commands/setting_commands_fixture.h"
#include "settings/field/context_capture_mode.h"
#include "settings/field/screen_context_ocr_engine.h"

namespace wim_dax::commands::screen_context_settings {
namespace {

using nlohmann::json;

class ScreenContextSettings : public test::SettingCommandsTest {
protected:
    ScreenContextSettings() {
        EXPECT_TRUE(register_screen_context_settings_commands(dispatcher_, services_));
    }

    ScreenContextServices services_{settings_, events_};
};

TEST_F(ScreenContextSettings, NumbersAreClampedAtAndBesideEachBound) {
    const struct {
        const char* command;
        const char* key;
        const char* field;
        std::uint32_t given;
        std::uint32_t stored;
    } cases[] = {
        {"change_screen_context_idle_threshold_ms_setting", "thresholdMs",
         "screen_context_idle_threshold_ms", 0, 10000},
        {"change_screen_context_idle_threshold_ms_setting", "thresholdMs",
         "screen_context_idle_threshold_ms", 10000, 10000},
        {"change_screen_context_idle_threshold_ms_setting", "thresholdMs",
         "screen_context_idle_threshold_ms", 10001, 10001},
        {"change_screen_context_idle_threshold_ms_setting", "thresholdMs",
         "screen_context_idle_threshold_ms", 600001, 600000},
        {"change_screen_context_ocr_timeout_ms_setting", "timeoutMs",
         "screen_context_ocr_timeout_ms", 199, 200},
        {"change_screen_context_ocr_timeout_ms_setting", "timeoutMs",
         "screen_context_ocr_timeout_ms", 5000, 5000},
        {"change_screen_context_token_budget_setting", "tokenBudget", "screen_context_token_budget",
         50, 100},
        {"change_screen_context_token_budget_setting", "tokenBudget", "screen_context_token_budget",
         2001, 2000},
        {"change_screen_context_stale_threshold_ms_setting", "staleThresholdMs",
         "screen_context_stale_threshold_ms", 499, 500},
        {"change_screen_context_stale_threshold_ms_setting", "staleThresholdMs",
         "screen_context_stale_threshold_ms", 20000, 10000},
    };
    for (const auto& c : cases) {
        events_.clear();
        EXPECT_EQ(ok(c.command, {{c.key, c.given}}), nullptr);
        EXPECT_EQ(stored()[c.field], c.stored) << c.command << " " << c.given;
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr}) << "clamps never announce";
    }
    for (const json& bad : {json(-1), json(1.5), json(4294967296ull), json("700"), json()}) {
        argument_error("change_screen_context_ocr_timeout_ms_setting", {{"timeoutMs", bad}});
    }
}

TEST_F(ScreenContextSettings, StrictEnumerationsStoreTheirNumberOrQuoteTheTextAsSent) {
    const struct {
        const char* command;
        const char* key;
        const char* text;
        const char* field;
        const char* error;  // empty: stored
    } cases[] = {
        {"change_screen_context_ocr_engine_setting", "engine", "native_only",
         "screen_context_ocr_engine", ""},
        {"change_screen_context_ocr_engine_setting", "engine", "Native_Only",
         "screen_context_ocr_engine", "Invalid OCR engine 'Native_Only'"},
        {"change_screen_context_ocr_quality_setting", "quality", "accurate",
         "screen_context_ocr_quality", ""},
        {"change_screen_context_ocr_quality_setting", "quality", " fast",
         "screen_context_ocr_quality", "Invalid OCR quality ' fast'"},
        {"change_context_capture_mode_setting", "mode", "mostly_on_demand", "context_capture_mode",
         ""},
        {"change_context_capture_mode_setting", "mode", "adaptive_cache", "context_capture_mode",
         ""},
        {"change_context_capture_mode_setting", "mode", "sometimes", "context_capture_mode",
         "Invalid context capture mode 'sometimes'"},
    };
    for (const auto& c : cases) {
        if (*c.error) {
            refused(c.command, {{c.key, c.text}}, c.error);
        } else {
            EXPECT_EQ(ok(c.command, {{c.key, c.text}}), nullptr);
            EXPECT_EQ(stored()[c.field], c.text);
        }
    }
    EXPECT_EQ(settings::field::context_capture_mode(settings_),
              settings::ContextCaptureMode::AdaptiveCache);
    EXPECT_EQ(settings::field::screen_context_ocr_engine(settings_),
              settings::ScreenContextOcrEngine::NativeOnly);
}

TEST_F(ScreenContextSettings, SwitchesAnnounceTheirValueEveryTime) {
    const struct {
        const char* command;
        const char* field;
    } cases[] = {
        {"change_screen_context_enabled_setting", "screen_context_enabled"},
        {"change_screen_context_pause_on_idle_setting", "screen_context_pause_on_idle"},
    };
    for (const auto& c : cases) {
        for (bool value : {false, false, true}) {
            events_.clear();
            EXPECT_EQ(ok(c.command, {{"enabled", value}}), nullptr);
            EXPECT_EQ(stored()[c.field], value);
            EXPECT_EQ(setting_events(),
                      (std::vector<json>{nullptr, {{"setting", c.field}, {"value", value}}}));
        }
        argument_error(c.command, {{"enabled", "true"}});
        argument_error(c.command, json::object());
    }
}

TEST_F(ScreenContextSettings, BundleListIsCleanedBeforeItIsStoredAndAnnounced) {
    const struct {
        json sent;
        json kept;
    } cases[] = {
        {{"com.example.Mail", " COM.EXAMPLE.mail ", "", "org.other.App"},
         {"com.example.Mail", "org.other.App"}},
        {{"\u00a0\tcom.tab.App\u2003", "  "}, {"com.tab.App"}},
        {json::array(), json::array()},
    };
    for (const auto& c : cases) {
        events_.clear();
        EXPECT_EQ(ok("change_screen_context_excluded_bundle_ids_setting", {{"bundleIds", c.sent}}),
                  nullptr);
        EXPECT_EQ(stored()["screen_context_excluded_bundle_ids"], c.kept);
        EXPECT_EQ(
            setting_events(),
            (std::vector<json>{
                nullptr, {{"setting", "screen_context_excluded_bundle_ids"}, {"value", c.kept}}}));
    }
    argument_error("change_screen_context_excluded_bundle_ids_setting", {{"bundleIds", {"a", 1}}});
}

}  // namespace
}  // namespace wim_dax::commands::screen_context_settings
