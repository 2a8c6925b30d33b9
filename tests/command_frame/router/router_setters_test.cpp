/*
 * Holds the setters to one contract: an accepted value changes its own field of the stored
 * settings and no other, and announces one change, while a refused one returns an exact text. The
 * fixture registers the setters for each test, and its stores() compares the whole stored document
 * with what it held before the call. One test uses a written list of values, another derives
 * command, key and field from the declared rows, and the last calls three setters from three
 * threads to show that no write is lost.
 */
#include "command_frame/router/router_setters.h"

#include <string>
#include <thread>

#include "command_frame/router/setting_setters.h"
#include "command_frame/settings_frame/command_table.h"

#include "commands/setting_commands_fixture.h"
#include "settings/field/audio_feedback_volume.h"
#include "settings/field/selected_language.h"
#include "settings/field/translation_target_language.h"

namespace wim_dax::command_frame::router {
namespace {

using nlohmann::json;

class RouterSetters : public commands::test::SettingCommandsTest {
protected:
    RouterSetters() { EXPECT_TRUE(register_router_setters(dispatcher_, services_)); }

    // The call answers null, writes exactly `field` as `value` and announces the change.
    void stores(const std::string& command, const json& arguments, const std::string& field,
                const json& value) {
        // Starts from everything stored before the call and alters one field, so a setter that
        // also touches another field fails the comparison.
        json expected = stored();
        expected[field] = value;
        // Cleared so that the count below covers this call alone and not the earlier ones of the
        // same test.
        events_.clear();
        EXPECT_EQ(ok(command, arguments), nullptr) << command;
        EXPECT_EQ(stored(), expected) << command << " " << arguments.dump();
        EXPECT_EQ(events_.count("settings-changed"), 1u) << command << " " << arguments.dump();
    }

    RouterSetterServices services_{settings_, events_};
};

TEST_F(RouterSetters, EachWritesItsFieldAloneAndAnnouncesItEvenWhenUnchanged) {
    // The stored form is listed apart from the sent one, as with -1 and -1.0. Volumes outside 0 to
    // 1 and language texts that name no language are kept as they come, trailing space included;
    // nothing is clamped or trimmed.
    const struct {
        const char* command;
        const char* key;
        json sent;
        const char* field;
        json stored;
    } cases[] = {
        {"change_ptt_setting", "enabled", true, "push_to_talk", true},
        {"change_audio_feedback_setting", "enabled", false, "audio_feedback", false},
        {"change_audio_feedback_volume_setting", "volume", 7.5, "audio_feedback_volume", 7.5},
        {"change_audio_feedback_volume_setting", "volume", -1, "audio_feedback_volume", -1.0},
        {"change_selected_language_setting", "language", "", "selected_language", ""},
        {"change_selected_language_setting", "language", "xx-Not a Language", "selected_language",
         "xx-Not a Language"},
        {"change_translation_output_mode_setting", "mode", "bilingual", "translation_output_mode",
         "bilingual"},
        {"change_translation_target_language_setting", "language", "pt-BR ",
         "translation_target_language", "pt-BR "},
        {"change_translation_translate_snippets_setting", "enabled", true,
         "translation_translate_snippets", true},
        {"change_selection_translation_destination_mode_setting", "mode", "preview_then_replace",
         "selection_translation_destination_mode", "preview_then_replace"},
        {"change_tts_enabled_setting", "enabled", true, "tts_enabled", true},
        {"change_tts_auto_readback_mode_setting", "mode", "after_preview_confirm",
         "tts_auto_readback_mode", "after_preview_confirm"},
        {"change_tts_auto_readback_scope_setting", "scope", "dictation_and_selection",
         "tts_auto_readback_scope", "dictation_and_selection"},
        {"change_tts_readback_text_mode_setting", "mode", "translated_block",
         "tts_readback_text_mode", "translated_block"},
    };
    for (const auto& c : cases) {
        stores(c.command, {{c.key, c.sent}}, c.field, c.stored);
        stores(c.command, {{c.key, c.sent}}, c.field, c.stored);  // unchanged: written again
    }
}

// A value the setting does not hold yet, in the form its setter takes.
json another_value(setting_setters::Signature signature, const json& now) {
    // Derived from the present value so that it differs: true gives false, 0.5 gives 2.0 and "en"
    // gives "en and more". A null text becomes "some text", and a list is replaced by the same two
    // entries whatever it held.
    switch (signature) {
        case setting_setters::Signature::FlagSetter:
            return !now.get<bool>();
        case setting_setters::Signature::Float32Setter:
            return now.get<float>() + 1.5f;
        case setting_setters::Signature::Uint32Setter:
            return now.get<std::uint32_t>() + 1;
        case setting_setters::Signature::TextSetter:
        case setting_setters::Signature::NullableTextSetter:
            return now.is_string() ? now.get<std::string>() + " and more" : "some text";
        case setting_setters::Signature::TextListSetter:
            return json::array({"one", "two"});
        default:
            // A declared row with a signature not handled above fails the test, so it cannot go
            // unchecked.
            ADD_FAILURE() << "no value for the signature " << static_cast<int>(signature);
            return nullptr;
    }
}

TEST_F(RouterSetters, EveryDeclaredSetterStoresItsSettingAsItComesAndNeedsItsValue) {
    // With an empty table the loop would check nothing and still pass.
    ASSERT_FALSE(setting_setters::kRows.empty());
    for (const auto& row : setting_setters::kRows) {
        const std::string command(row.name);
        // Cuts "change_" from the front and "_setting" from the end: "change_tts_enabled_setting"
        // has 26 characters, and 26 - 15 leaves the 11 of "tts_enabled". So a row's command must
        // carry the exact name of its field.
        const std::string field = command.substr(
            std::string("change_").size(), command.size() - std::string("change__setting").size());
        const std::string key = settings_frame::declared_key(row, 0);
        // Both values are worked out before the call, from the same stored state, so what is sent
        // and what is expected agree.
        stores(command, {{key, another_value(row.signature, stored()[field])}}, field,
               another_value(row.signature, stored()[field]));
        // A nullable text is left out, as this test does not hold its missing key to be an error.
        if (row.signature != setting_setters::Signature::NullableTextSetter) {
            refused(command, json::object(),
                    "invalid args `" + key + "` for command `" + command + "`: command " + command +
                        " missing required key " + key);
        }
    }
}

TEST_F(RouterSetters, AModeNotStoredExactlySoIsRefusedWithItsTextQuoted) {
    // Near misses of real modes: wrong case, a space at either end and an empty text. The error
    // quotes the text unaltered, so a stray space can be seen in it.
    const struct {
        const char* command;
        const char* key;
        const char* sent;
        const char* error;
    } cases[] = {
        {"change_translation_output_mode_setting", "mode", "Bilingual",
         "Invalid translation output mode 'Bilingual'"},
        {"change_translation_output_mode_setting", "mode", "source ",
         "Invalid translation output mode 'source '"},
        {"change_selection_translation_destination_mode_setting", "mode", "REPLACE_SELECTION",
         "Invalid selection translation destination 'REPLACE_SELECTION'"},
        {"change_tts_auto_readback_mode_setting", "mode", "", "Invalid TTS readback mode ''"},
        {"change_tts_auto_readback_mode_setting", "mode", "after_output ",
         "Invalid TTS readback mode 'after_output '"},
        {"change_tts_auto_readback_scope_setting", "scope", "Dictation_only",
         "Invalid TTS readback scope 'Dictation_only'"},
        {"change_tts_readback_text_mode_setting", "mode", " final_output",
         "Invalid TTS readback text mode ' final_output'"},
    };
    for (const auto& c : cases) {
        refused(c.command, {{c.key, c.sent}}, c.error);
    }
}

TEST_F(RouterSetters, SettersOnTwoThreadsLoseNoChange) {
    // Through the dispatcher, not the router: each handler runs on its caller's thread.
    const auto run = [&](const char* command, const char* key, auto value_of) {
        // ASSERT leaves only this lambda, so a failure ends one thread's loop while the others go
        // on.
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(dispatcher_.invoke(command, "test", {{key, value_of(i)}})) << command;
        }
    };
    // Each thread writes a field of its own. If two setters could both start from the same old
    // copy of the settings, the later write would put back the other's previous value, and a field
    // could end short of its last one.
    std::thread a(run, "change_selected_language_setting", "language",
                  [](int i) { return "a" + std::to_string(i); });
    std::thread b(run, "change_translation_target_language_setting", "language",
                  [](int i) { return "b" + std::to_string(i); });
    std::thread c(run, "change_audio_feedback_volume_setting", "volume",
                  [](int i) { return static_cast<float>(i); });
    a.join();
    b.join();
    c.join();
    // With i running from 0 to 99 the last values are "a99", "b99" and 99. They are checked in
    // memory and in the stored settings, so a write that reached only one of the two would show.
    const auto now = settings::read_copy(settings_);
    EXPECT_EQ(settings::field::selected_language(*now), "a99");
    EXPECT_EQ(settings::field::translation_target_language(*now), "b99");
    EXPECT_EQ(settings::field::audio_feedback_volume(*now), 99.0f);
    EXPECT_EQ(stored()["selected_language"], "a99");
    EXPECT_EQ(stored()["translation_target_language"], "b99");
    // Three threads with 100 calls each make 300 events: changes that come close together are not
    // merged into one.
    EXPECT_EQ(events_.count("settings-changed"), 300u);
}

}  // namespace
}  // namespace wim_dax::command_frame::router
