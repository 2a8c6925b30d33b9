/*
 * Sends the general settings commands through the router and checks four traces of each change:
 * the answer, the stored settings, the events and, where there is one, the effect outside the
 * settings. Those effects are log lines, an autostart entry in the temporary home, and a metric
 * posted to a fake server. Most tests walk a table of cases and clear the recorded events before a
 * command, so that the events compared belong to that command. The analytics flag and the file log
 * level are shared by the whole process, so the fixture sets them back itself.
 */
#include "commands/general_settings/general_settings.h"

#include <sys/stat.h>

#include <thread>

#include "app/telemetry.h"
#include "commands/setting_commands_fixture.h"
#include "platform/autostart/xdg_autostart.h"
#include "platform/log/file_log_level.h"
#include "platform/log/file_sink.h"
#include "settings/field/log_level.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"

namespace wim_dax::commands::general_settings {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

class GeneralSettings : public test::SettingCommandsTest {
protected:
    GeneralSettings() {
        // Set before any command can start the metrics worker, so nothing is sent to a real
        // address. The base ends in a slash on purpose: the metric is still expected at
        // /app-event, so joining the two must not double the slash.
        home_.set_env("WIM_DAX_LAUNCH_METRICS_URL", server_.base_url() + "/");
        server_.on("POST", "/app-event", wim_dax::test::ScriptedResponse{.status = 204});
        // An earlier test may have left the flag on, and the analytics test relies on starting
        // from off.
        app::usage_analytics_enabled.store(false);
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(register_general_settings_commands(dispatcher_, services_));
    }
    ~GeneralSettings() override { log::file_log_level.store(4); }

    wim_dax::test::FakeHttpServer server_;
    // The program path contains a space, so the entry written for it is right only if the path is
    // quoted. It is declared before services_, which is built from it.
    autostart::XdgAutostart autostart_{"com.tavrolin.wimdax", "Wim Dax", "/opt/wim dax/wim_dax"};
    GeneralSettingsServices services_{settings_, events_, autostart_, app::usage_analytics_enabled,
                                      app::start_usage_metrics_worker};
};

TEST_F(GeneralSettings, LenientEnumerationsStoreTheDefaultWithAWarning) {
    // Each command is sent one known name and one unknown one. Matching is exact: another case
    // ("Pop"), a leading space (" direct") and an empty string are all unknown. They are not
    // refused; the default is stored and a warning quotes the text as it was sent.
    const struct {
        const char* command;
        const char* key;
        const char* sent;
        const char* field;
        const char* stored;
        const char* warning;  // empty: none
    } cases[] = {
        {"change_sound_theme_setting", "theme", "pop", "sound_theme", "pop", ""},
        {"change_sound_theme_setting", "theme", "Pop", "sound_theme", "marimba",
         "Invalid sound theme 'Pop', defaulting to marimba"},
        {"change_app_theme_setting", "theme", "dark", "app_theme", "dark", ""},
        {"change_app_theme_setting", "theme", "Dark", "app_theme", "galaxy",
         "Invalid app theme 'Dark', defaulting to galaxy"},
        {"change_paste_method_setting", "method", "none", "paste_method", "none", ""},
        {"change_paste_method_setting", "method", " direct", "paste_method", "ctrl_v",
         "Invalid paste method ' direct', defaulting to ctrl_v"},
        {"change_typing_tool_setting", "tool", "xdotool", "typing_tool", "xdotool", ""},
        {"change_typing_tool_setting", "tool", "robot", "typing_tool", "auto",
         "Invalid typing tool 'robot', defaulting to auto"},
        {"change_clipboard_handling_setting", "handling", "copy_to_clipboard", "clipboard_handling",
         "copy_to_clipboard", ""},
        {"change_clipboard_handling_setting", "handling", "", "clipboard_handling", "dont_modify",
         "Invalid clipboard handling '', defaulting to dont_modify"},
        {"change_auto_submit_key_setting", "key", "ctrl_enter", "auto_submit_key", "ctrl_enter",
         ""},
        {"change_auto_submit_key_setting", "key", "space", "auto_submit_key", "enter",
         "Invalid auto submit key 'space', defaulting to enter"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of one record below cannot include a warning
        // from the case before.
        wim_dax::test::LogCapture logs;
        events_.clear();
        EXPECT_EQ(ok(c.command, {{c.key, c.sent}}), nullptr);
        EXPECT_EQ(stored()[c.field], c.stored) << c.command << " " << c.sent;
        // The fallback still counts as a change: one event with a null payload, the same as for a
        // known name.
        EXPECT_EQ(setting_events(), std::vector<json>{nullptr});
        if (*c.warning) {
            ASSERT_EQ(logs.records().size(), 1u) << c.sent;
            EXPECT_EQ(logs.count(log::Level::Warn, c.warning), 1u);
            EXPECT_EQ(logs.records()[0].target, "wim_dax::shortcut");
        } else {
            EXPECT_TRUE(logs.records().empty()) << c.sent;
        }
        // The leniency is for strings alone. A number in the same place is an argument error.
        argument_error(c.command, {{c.key, 3}});
    }
    EXPECT_EQ(ok("get_available_typing_tools"), json({"auto"}));
}

TEST_F(GeneralSettings, NumbersAreClampedOrStoredAsGiven) {
    // The font scale is held between 0.9 and 1.3, so 2.0 becomes 1.3 and 0.5 becomes 0.9, while
    // 1.1 passes unchanged. The correction threshold has no such limits, and even -1 is stored as
    // sent.
    const struct {
        const char* command;
        const char* key;
        double sent;
        const char* field;
        double stored;
    } cases[] = {
        {"change_app_font_scale_setting", "scale", 2.0, "app_font_scale", 1.3f},
        {"change_app_font_scale_setting", "scale", 0.5, "app_font_scale", 0.9f},
        {"change_app_font_scale_setting", "scale", 1.1, "app_font_scale", 1.1f},
        {"change_word_correction_threshold_setting", "threshold", -1, "word_correction_threshold",
         -1},
        {"change_word_correction_threshold_setting", "threshold", 7.5, "word_correction_threshold",
         7.5},
    };
    for (const auto& c : cases) {
        ok(c.command, {{c.key, c.sent}});
        // 1.3f widened to double is not the double 1.3. The comparison brings both sides back to
        // float and allows a tiny difference, so it holds whichever precision the settings use.
        EXPECT_FLOAT_EQ(stored()[c.field].get<double>(), c.stored) << c.command << " " << c.sent;
    }
    // Text that looks like a number is not converted.
    argument_error("change_app_font_scale_setting", {{"scale", "1.0"}});
}

TEST_F(GeneralSettings, SwitchesStoreTheirValueAndOnlyTheAnnouncingOnesAnnounce) {
    const struct {
        const char* command;
        const char* key;
        const char* field;
        bool announces;
    } cases[] = {
        {"change_start_hidden_setting", "enabled", "start_hidden", true},
        {"change_show_technical_features_setting", "enabled", "show_technical_features", true},
        {"change_update_checks_setting", "enabled", "update_checks_enabled", true},
        {"change_crash_reporting_setting", "enabled", "enable_crash_reporting", true},
        {"set_onboarding_completed", "completed", "onboarding_completed", false},
        {"change_audio_ducking_setting", "enabled", "audio_ducking_enabled", false},
    };
    for (const auto& c : cases) {
        // true is sent twice so that the second call changes nothing. It must still store, answer
        // and send its events like the first.
        for (bool value : {true, true, false}) {
            events_.clear();
            EXPECT_EQ(ok(c.command, {{c.key, value}}), nullptr);
            EXPECT_EQ(stored()[c.field], value) << c.command;
            // The null event comes for each switch, and the one naming the setting follows it only
            // where announces is set.
            std::vector<json> expected{nullptr};
            if (c.announces) {
                expected.push_back({{"setting", c.field}, {"value", value}});
            }
            EXPECT_EQ(setting_events(), expected) << c.command;
        }
        // A missing value is an error and is not read as false.
        argument_error(c.command, json::object());
    }
}

TEST_F(GeneralSettings, DebugModeRaisesTheLogLevelAtOnce) {
    auto sink = *log::FileSink::open(home_.root() / "wim_dax.log");
    log::add_sink(sink);
    // Switching debug mode on raises a stored level that is less detailed than debug, but leaves
    // trace alone because it already logs more. Switching it off does not lower anything: a stored
    // debug stays debug.
    const struct {
        const char* level_before;
        bool enabled;
        const char* level_after;
        bool raised;
    } cases[] = {
        {"warn", true, "debug", true},    {"error", true, "debug", true},
        {"trace", true, "trace", false},  {"info", false, "info", false},
        {"debug", false, "debug", false},
    };
    for (const auto& c : cases) {
        change([&](settings::AppSettings& s) {
            settings::field::log_level(s) =
                *settings::from_stored_name<settings::LogLevel>(c.level_before);
        });
        // Starts below the 4 that a raise sets, so a level that was left alone can be told from
        // one that was changed. For trace it must stay at 3, as nothing was raised.
        log::file_log_level.store(3);
        EXPECT_EQ(ok("change_debug_mode_setting", {{"enabled", c.enabled}}), nullptr);
        EXPECT_EQ(stored()["debug_mode"], c.enabled);
        EXPECT_EQ(stored()["log_level"], c.level_after);
        std::vector<json> expected{nullptr, {{"setting", "debug_mode"}, {"value", c.enabled}}};
        // The level has its own event, after the one for debug_mode, and it is sent only when the
        // stored level really changed.
        if (c.raised) {
            expected.push_back({{"setting", "log_level"}, {"value", "debug"}});
        }
        EXPECT_EQ(setting_events(), expected) << c.level_before;
        EXPECT_EQ(log::file_log_level.load(), c.raised ? 4 : 3) << c.level_before;
    }
    // Back to info, since the last case left debug stored and the switch would then have nothing
    // to raise.
    change(
        [](settings::AppSettings& s) { settings::field::log_level(s) = settings::LogLevel::Info; });
    log::file_log_level.store(3);
    ok("change_debug_mode_setting", {{"enabled", true}});
    log::debug("wim_dax::test", "a line only debug mode keeps");
    // The sink was added to the process-wide logger and has to be taken out again, or later tests
    // would go on writing to this file. The local pointer still holds it, so its path can be read
    // afterwards.
    log::remove_sink(sink);
    EXPECT_NE(wim_dax::test::read_file(sink->path()).find("a line only debug mode keeps"),
              std::string::npos);
}

TEST_F(GeneralSettings, UsageAnalyticsSendsItsMetricOnlyWhenSwitchedOn) {
    // The flag is already off here. This call must send no metric, which the count of one request
    // at the end confirms.
    ok("change_usage_analytics_setting", {{"enabled", false}});
    EXPECT_FALSE(app::usage_analytics_enabled.load());
    EXPECT_EQ(setting_events().back(),
              (json{{"setting", "enable_usage_analytics"}, {"value", false}}));

    ok("change_usage_analytics_setting", {{"enabled", true}});
    EXPECT_TRUE(app::usage_analytics_enabled.load());
    // The metric is sent in the background, so the test waits for it to arrive, for 5 seconds at
    // most.
    ASSERT_TRUE(server_.wait_for_requests(1, 5s));
    ok("change_usage_analytics_setting", {{"enabled", false}});
    // Leaves time for an unwanted second request, so that the exact count of one below means
    // something.
    std::this_thread::sleep_for(200ms);
    const auto requests = server_.requests("POST", "/app-event");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"event":"analytics_enabled"})");
    EXPECT_EQ(stored()["enable_usage_analytics"], false);
}

TEST_F(GeneralSettings, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const fs::path entry = home_.config_dir() / "autostart" / "com.tavrolin.wimdax.desktop";
    // An entry an older version wrote, which started the program as if the person had.
    wim_dax::test::write_file(entry,
                              "[Desktop Entry]\nType=Application\nName=Wim Dax\nExec=\"/opt/wim "
                              "dax/wim_dax\"\nX-GNOME-Autostart-enabled=true\n");
    // The existing entry must be rewritten although it already enables autostart, because it lacks
    // --start-hidden.
    ok("change_autostart_setting", {{"enabled", true}});
    EXPECT_EQ(wim_dax::test::read_file(entry),
              "[Desktop Entry]\nType=Application\nName=Wim Dax\nExec=\"/opt/wim dax/wim_dax\" "
              "--start-hidden\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(stored()["autostart_enabled"], true);
    EXPECT_EQ(setting_events(),
              (std::vector<json>{nullptr, {{"setting", "autostart_enabled"}, {"value", true}}}));

    events_.clear();
    ok("change_autostart_setting", {{"enabled", false}});
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(stored()["autostart_enabled"], false);
    ok("change_autostart_setting", {{"enabled", false}});  // nothing to remove is fine

    // A failing service leaves the stored choice as written.
    wim_dax::test::write_file(home_.config_dir() / "autostart", "a file, not a folder");
    EXPECT_EQ(ok("change_autostart_setting", {{"enabled", true}}), nullptr);
    EXPECT_EQ(stored()["autostart_enabled"], true);
    const auto removed = autostart_.disable();
    EXPECT_TRUE(removed) << "no entry can stand below a file: " << removed.error();
}

// Two layers of escaping meet here. Inside the quotes a backslash goes before a quote, backtick,
// dollar or backslash, and then each backslash is doubled for the file's string values. So $
// becomes \$ and then \\$, and a single backslash ends up as four. A percent sign is doubled
// because a single one would start a field code.
TEST(GeneralSettingsAutostartEntry, ExecArgumentsAreQuotedAsTheFileFormatReads) {
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"/usr/bin/wim_dax", R"("/usr/bin/wim_dax")"},
        {"/opt/my apps/wim_dax", R"("/opt/my apps/wim_dax")"},
        {R"(/opt/$HOME/"x"/`y`)", R"("/opt/\\$HOME/\\"x\\"/\\`y\\`")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {"/opt/100%/wim_dax", R"("/opt/100%%/wim_dax")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autostart::quote_exec_argument(c.path), c.written) << c.path;
    }
}

TEST_F(GeneralSettings, ExternalScriptsAreCheckedAndStoredCanonical) {
    const fs::path scripts = home_.root() / "scripts";
    const fs::path script = scripts / "paste.sh";
    wim_dax::test::write_file(script, "#!/bin/sh\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_symlink(script, scripts / "link.sh");
    // The mode is set by chmod because that call ignores the umask, so the file really is writable
    // by everyone.
    const fs::path shared = scripts / "shared.sh";
    wim_dax::test::write_file(shared, "#!/bin/sh\n");
    ::chmod(shared.c_str(), 0777);
    // The expected path is resolved too, since the temporary home may itself lie below a link.
    const std::string canonical = fs::canonical(script).string();

    ok("change_external_script_path_setting", {{"path", (scripts / "link.sh").string()}});
    EXPECT_EQ(stored()["external_script_path"], canonical) << "the link's target";
    const struct {
        std::string path;
        std::string error;
    } refusals[] = {
        {"scripts/paste.sh", "External script path must be absolute."},
        {scripts.string(), "External script path must point to a file."},
    };
    for (const auto& c : refusals) {
        refused("change_external_script_path_setting", {{"path", c.path}}, c.error);
    }
    // Only the refusal is checked, not its wording, and the path accepted earlier must still be
    // stored afterwards.
    const auto world_writable = call("change_external_script_path_setting", {{"path", shared}});
    ASSERT_FALSE(world_writable);
    EXPECT_EQ(stored()["external_script_path"], canonical);

    // A path of nothing but blanks means no path: it clears the setting instead of failing as not
    // absolute.
    ok("change_external_script_path_setting", {{"path", " \t "}});
    EXPECT_EQ(stored()["external_script_path"], nullptr);
    // A path is stored again first, so that the null after the next call must come from the
    // missing argument and not from the blank path before.
    ok("change_external_script_path_setting", {{"path", script.string()}});
    ok("change_external_script_path_setting", json::object());
    EXPECT_EQ(stored()["external_script_path"], nullptr);
}

}  // namespace
}  // namespace wim_dax::commands::general_settings
