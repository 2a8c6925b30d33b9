// The running application's commands as the windows reach them: headless set-up over the
// application's own dispatcher, called through the bridge with a page's JSON.
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "command_frame/router/command_rows.h"
#include "headless_bridge.h"
#include "settings/field/push_to_talk.h"
#include "settings/settings_service.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;

using CommandRouterSetup = test::HeadlessBridge;

// The tables are an upper bound: a registered name must have a row, but a row need not be
// registered yet. The lower bound is the landed list, made of the rows in Router mode and the
// names written out below.
TEST_F(CommandRouterSetup, EveryLandedFamilyIsRegisteredAndNothingOutsideTheTable) {
    start();
    const auto names = dispatcher_->names();
    std::set<std::string> rows;
    // Plugin commands have a table of their own, and both count as known names.
    for (const auto& table :
         {command_frame::router::command_rows(), command_frame::router::plugin_command_rows()}) {
        for (const auto& row : table) {
            rows.insert(std::string(row.name));
        }
    }
    for (const auto& name : names) {
        EXPECT_TRUE(rows.contains(name)) << name;
    }
    EXPECT_TRUE(dispatcher_->refusals().empty());
    std::vector<std::string> landed;
    for (const auto& row : command_frame::router::command_rows()) {
        if (row.mode == command_frame::router::CommandMode::Router) {
            landed.emplace_back(row.name);  // the router's own rows, every one
        }
    }
    // These are named by hand, so that each must be registered whatever mode its row has. A name
    // that is also a Router row is merely checked twice.
    for (const char* name :
         {// audio devices
          "update_microphone_mode", "get_microphone_mode", "start_microphone_level_preview",
          "stop_microphone_level_preview", "get_windows_microphone_permission_status",
          "open_microphone_privacy_settings", "get_available_microphones",
          "set_selected_microphone", "get_selected_microphone", "get_available_output_devices",
          "set_selected_output_device", "get_selected_output_device", "play_test_sound",
          "check_custom_sounds", "set_clamshell_microphone", "get_clamshell_microphone",
          "is_recording",
          // write rules
          "list_write_rules", "upsert_write_rule", "delete_write_rule", "preview_write_rule_text",
          "reorder_write_rules", "test_resolve_write_rule", "get_frontmost_url_for_write_rules",
          "change_write_rules_url_capture_enabled_setting",
          // shortcuts and refinement settings
          "suspend_binding", "resume_binding", "get_keyboard_implementation",
          "change_keyboard_implementation_setting", "start_tolva_keys_recording",
          "stop_tolva_keys_recording", "change_post_process_enabled_setting",
          // audio files
          "enhance_audio_file", "clean_audio_file", "demucs_runtime_status",
          "prepare_demucs_runtime",
          // the application's own
          "get_app_settings", "cancel_operation"}) {
        landed.emplace_back(name);
    }
    for (const auto& name : landed) {
        // Not fatal, so one run reports every command that is absent.
        EXPECT_TRUE(dispatcher_->contains(name)) << name;
    }
}

TEST_F(CommandRouterSetup, ARegistrationTwiceEndsTheStart) {
    // The stub takes the name first, so the set-up's own registration of it is the second and
    // collides.
    ASSERT_TRUE(dispatcher_->add("get_app_settings", [](const platform::CommandCall&) {
        return platform::CommandResult(nullptr);
    }));
    // Must come before setup_app, which is to find this dispatcher, with the stub in it, in the
    // app's state.
    app_->manage(dispatcher_);
    // Called directly and not through start(), because the test needs the error that the set-up
    // returns.
    const auto started = setup_app(app_, {});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "The command get_app_settings is registered already.");
}

TEST_F(CommandRouterSetup, ACallOfEachJoinedFamilyReachesItsBody) {
    start();
    // The service is read beside the replies, since a null reply alone would not show that the
    // setting was stored.
    const auto settings = app_->try_state<settings::SettingsService>();
    // A router setter.
    const bool before = settings::field::push_to_talk(*settings);
    // Sending the opposite of the current value makes the check hold whatever the default is. An
    // unchanged setting would fail on the next line.
    EXPECT_EQ(data("change_ptt_setting", {{"enabled", !before}}), nullptr);
    EXPECT_EQ(settings::field::push_to_talk(*settings), !before);
    EXPECT_EQ(error("change_tts_auto_readback_mode_setting", {{"mode", ""}}),
              "Invalid TTS readback mode ''");
    // Shortcuts: the binding's answer has exactly its three keys.
    const auto changed = data("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+alt+b"}});
    // Fatal, because the key lookups below need an object.
    ASSERT_TRUE(changed.is_object()) << changed;
    std::vector<std::string> keys;
    for (const auto& [key, value] : changed.items()) {
        keys.push_back(key);
    }
    // The order counts too. A plain nlohmann::json object would list its keys sorted, with binding
    // first, so this holds only while the reply keeps the order in which they were written.
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "binding", "error"}));
    EXPECT_TRUE(changed["success"].is_boolean());
    EXPECT_TRUE(changed["binding"].is_null() || changed["binding"].is_object());
    EXPECT_TRUE(changed["error"].is_null() || changed["error"].is_string());
    // Either outcome of the binding passes, but the answer must agree with itself: success is true
    // exactly when error is null.
    EXPECT_EQ(changed["success"], changed["error"].is_null());
    EXPECT_EQ(error("reset_binding", {{"id", "no-such-binding"}}),
              "Shortcut binding 'no-such-binding' was not found");
    // Refinement settings.
    EXPECT_EQ(error("change_translation_route_preference_setting", {{"route", "Fast"}}),
              "Invalid translation route 'Fast'");
    // Write rules: stored, listed, resolved.
    const json rule = {{"id", "r1"},
                       {"name", "Mail"},
                       {"enabled", true},
                       {"priority", 0},
                       {"matchers", {{"bundle_ids", {"org.example.mail"}}}},
                       {"overrides", json::object()}};
    // The reply carries the stored rule, with the id the caller chose.
    EXPECT_EQ(data("upsert_write_rule", {{"rule", rule}})["id"], "r1");
    const auto listed = data("list_write_rules");
    // Exactly one also shows that a new home starts without rules. It is fatal because the next
    // line reads the first element.
    ASSERT_EQ(listed.size(), 1u) << listed;
    EXPECT_EQ(listed[0]["name"], "Mail");
    // The only rule matches org.example.mail, so another bundle id resolves to no rule, which is a
    // null result and not an error.
    EXPECT_EQ(data("test_resolve_write_rule", {{"bundleId", "org.example.other"}}), nullptr);
    // A null bundleId is accepted as an argument, unlike the absent key in the next call.
    EXPECT_EQ(data("get_frontmost_url_for_write_rules", {{"bundleId", nullptr}}), nullptr);
    // The missing argument is reported under its camelCase name, the one the page has to send.
    EXPECT_EQ(error("preview_write_rule_text", {{"text", "hello"}}),
              "invalid args `ruleId` for command `preview_write_rule_text`: command "
              "preview_write_rule_text missing required key ruleId");
    // Audio devices.
    EXPECT_EQ(data("is_recording"), false);
    // The string is not converted to a boolean. The call fails on its argument's type, and the
    // message names both the argument and the type expected.
    EXPECT_EQ(error("update_microphone_mode", {{"alwaysOn", "yes"}}),
              "invalid args `alwaysOn` for command `update_microphone_mode`: invalid type: string "
              "\"yes\", expected a boolean");
    // The application's own.
    EXPECT_TRUE(data("get_app_settings").is_object());
}

TEST_F(CommandRouterSetup, UnknownNamesAndRefusedWindowsGetTheBridgesTexts) {
    start();
    // A name no grant holds is refused before the router sees it.
    EXPECT_EQ(error("change_ptt_settings", {{"enabled", true}}),
              "Command change_ptt_settings not allowed by ACL");
    // Command names are matched by case: one capital letter makes this a name that no grant holds.
    EXPECT_EQ(error("Get_app_settings"), "Command Get_app_settings not allowed by ACL");
    // The overlay's window holds only its own permission set.
    const auto settings = app_->try_state<settings::SettingsService>();
    // Read first, so that the last check can show the refused call left the setting alone.
    const bool before = settings::field::push_to_talk(*settings);
    // The name and arguments are those of a call that succeeds from the default window, so only
    // the window's label can cause the refusal.
    EXPECT_EQ(error("change_ptt_setting", {{"enabled", !before}}, "recording_overlay"),
              "Command change_ptt_setting not allowed by ACL");
    EXPECT_EQ(settings::field::push_to_talk(*settings), before);
}

}  // namespace
}  // namespace wim_dax::app
