// The settings coach's catalogue as the pages and the coach read it.
#include "convo_fixture.h"
#include "settings/field/clipboard_handling.h"
#include "settings/field/debug_mode.h"
#include "settings/field/overlay_position.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/recording_overlay_style.h"
#include "settings/field/tts_auto_readback_mode.h"
#include "settings/variant_names.h"

namespace wim_dax::convo::test {
namespace {

using SettingsCoachCatalog = ConvoFixture;

// Rows are checked by position, so adding, removing or moving a row shifts the fixed indexes used
// here and in the next test, and they have to be changed together with the table below.
TEST_F(SettingsCoachCatalog, TheDefaultCatalogueHasItsRowsInOrder) {
    const auto result = dispatcher_->invoke("convo_get_settings_catalog", "main", json::object());
    ASSERT_TRUE(result.has_value()) << result.error();
    // Each pair is a key and its current value as text: booleans are the strings "true" and
    // "false", not JSON booleans. The provider id is read from the live settings, so this table
    // does not pin which provider is the default.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"push_to_talk", "true"},
        {"audio_feedback", "false"},
        {"paste_method", "CtrlV"},
        {"clipboard_handling", "DontModify"},
        {"post_process_enabled", "false"},
        {"post_process_provider_id", settings::field::post_process_provider_id(*settings_)},
        {"overlay_position", "Bottom"},
        {"recording_overlay_style", "Compact"},
        {"translate_to_english", "false"},
        {"tts_enabled", "false"},
        {"tts_auto_readback_mode", "Off"},
        {"auto_submit", "false"},
        {"mute_while_recording", "false"},
        {"audio_ducking_enabled", "false"},
        {"start_hidden", "false"},
        {"autostart_enabled", "false"},
        {"show_tray_icon", "true"},
        {"snippets_enabled", "true"},
        {"correction_tracking_enabled", "true"},
        {"local_privacy_mode", "false"},
        {"debug_mode", "false"},
    };
    // A fatal check, because the loop indexes the result up to the size of the table, and reading
    // past the end of a const JSON array is undefined.
    ASSERT_EQ(result->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*result)[i]["key"], expected[i].first) << i;
        EXPECT_EQ((*result)[i]["current_value"], expected[i].second) << i;
    }
    // Compact JSON, members in the record's order.
    EXPECT_TRUE(result->dump().starts_with(
        R"([{"key":"push_to_talk","label":"Push to Talk","description":"Hold the shortcut key to )"
        R"(record instead of toggle.","current_value":"true","category":"Dictation",)"
        R"("setting_section":"shortcuts"},{"key":"audio_feedback",)"));
    // Indexes count from zero: 15 is autostart_enabled, 16 is show_tray_icon and 20, the last row,
    // is debug_mode.
    EXPECT_EQ((*result)[15]["description"], "Automatically start Wim Dax when you log in.");
    EXPECT_EQ((*result)[16]["description"], "Display the Wim Dax icon in the system tray.");
    // Comparing the dumped text of a whole row also fixes the names and order of its members, and
    // fails if a member is added.
    EXPECT_EQ((*result)[20].dump(),
              R"({"key":"debug_mode","label":"Debug Mode","description":"Show additional )"
              R"(diagnostic information.","current_value":"false","category":"Diagnostics",)"
              R"("setting_section":"diagnostics"})");
}

// Changes the settings and then asks again, which would fail if the catalogue were built once and
// kept.
TEST_F(SettingsCoachCatalog, ValuesFollowTheSettingsAtEachCall) {
    change_settings([](settings::AppSettings& s) {
        settings::field::paste_method(s) = settings::PasteMethod::CtrlShiftV;
        settings::field::tts_auto_readback_mode(s) =
            settings::TtsAutoReadbackMode::AfterPreviewConfirm;
        settings::field::clipboard_handling(s) = settings::ClipboardHandling::CopyToClipboard;
        settings::field::overlay_position(s) = settings::OverlayPosition::Top;
        settings::field::recording_overlay_style(s) = settings::RecordingOverlayStyle::Notch;
        settings::field::post_process_provider_id(s) = "";
    });
    // The result is held by value, so it stays as it was at this call; seeing a later change takes
    // another call.
    auto catalog = call("convo_get_settings_catalog");
    EXPECT_EQ(catalog[2]["current_value"], "CtrlShiftV");
    EXPECT_EQ(catalog[3]["current_value"], "CopyToClipboard");
    EXPECT_EQ(catalog[5]["current_value"], "");
    EXPECT_EQ(catalog[6]["current_value"], "Top");
    EXPECT_EQ(catalog[7]["current_value"], "Notch");
    EXPECT_EQ(catalog[10]["current_value"], "AfterPreviewConfirm");
    // Still "false" here, so the "true" after the next change can only come from that change.
    EXPECT_EQ(catalog[20]["current_value"], "false");
    change_settings([](settings::AppSettings& s) { settings::field::debug_mode(s) = true; });
    EXPECT_EQ(call("convo_get_settings_catalog")[20]["current_value"], "true");
}

// Each underscore goes and the letter after it becomes a capital, so "ctrl_shift_v" gives
// "CtrlShiftV"; the digit in "min2" stays where it is.
TEST_F(SettingsCoachCatalog, EveryStoredVariantNameBecomesItsCamelCaseName) {
    const std::pair<std::string, std::string> cases[] = {
        {"ctrl_shift_v", "CtrlShiftV"},
        {"external_script", "ExternalScript"},
        {"dont_modify", "DontModify"},
        {"after_output", "AfterOutput"},
        {"none", "None"},
        {"min2", "Min2"},
    };
    for (const auto& [stored, camel] : cases) {
        EXPECT_EQ(settings::camel_case_of_stored_name(stored), camel);
    }
    // Going straight from the enum value gives the same form of name as converting the stored
    // text.
    EXPECT_EQ(settings::to_variant_name(settings::PasteMethod::ShiftInsert), "ShiftInsert");
}

}  // namespace
}  // namespace wim_dax::convo::test
