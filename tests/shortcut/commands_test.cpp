// The shortcut commands as the pages reach them: by name through the command dispatcher.

#include "shortcut/commands.h"

#include <gtest/gtest.h>

#include "settings/field/keyboard_implementation.h"
#include "shortcut_fixture.h"

namespace wim_dax::shortcut {
namespace {

using nlohmann::json;
using settings::KeyboardImplementation;

class ShortcutCommands : public ::testing::Test {
protected:
    ShortcutCommands() {
        fixture_.change_settings([](settings::AppSettings& s) {
            settings::field::keyboard_implementation(s) = KeyboardImplementation::Shell;
        });
        fixture_.register_application_state();
        EXPECT_TRUE(register_shortcut_commands(dispatcher_, fixture_.app()));
    }

    platform::CommandResult call(std::string_view name, const json& arguments = json::object()) {
        return dispatcher_.invoke(name, "settings", arguments);
    }

    test::ShortcutApp fixture_;
    platform::CommandDispatcher dispatcher_;
};

TEST_F(ShortcutCommands, AnswersKeepTheirMemberOrder) {
    const auto changed = call("change_binding", {{"id", "transcribe"}, {"binding", "ctrl+space"}});
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(
        changed->dump(),
        R"({"success":true,"binding":{"id":"transcribe","name":"Transcribe",)"
        R"("description":"Converts your speech into text.","default_binding":"ctrl+alt+space",)"
        R"("current_binding":"ctrl+space"},"error":null})");
    EXPECT_TRUE(fixture_.shell_holds("ctrl+space"));

    const auto switched =
        call("change_keyboard_implementation_setting", {{"implementation", "shell"}});
    ASSERT_TRUE(switched) << switched.error();
    EXPECT_EQ(switched->dump(), R"({"success":true,"reset_bindings":[]})");
    EXPECT_EQ(call("get_keyboard_implementation"), nlohmann::ordered_json("shell"));
    EXPECT_EQ(call("suspend_binding", {{"id", "transcribe"}}), nlohmann::ordered_json(nullptr));
    EXPECT_FALSE(fixture_.shell_holds("ctrl+space"));
    EXPECT_EQ(call("get_binding_clashes"), nlohmann::ordered_json::array());
}

TEST_F(ShortcutCommands, ArgumentErrorsComeBeforeAnyChange) {
    const std::string before = fixture_.stored_settings_text();
    const struct {
        std::string_view command;
        json arguments;
        std::string_view error;
    } cases[] = {
        {"change_binding",
         {{"id", "transcribe"}},
         "invalid args `binding` for command `change_binding`: command change_binding missing "
         "required key binding"},
        {"change_binding",
         {{"binding", "ctrl+k"}},
         "invalid args `id` for command `change_binding`: command change_binding missing required "
         "key id"},
        {"reset_binding", json::object(),
         "invalid args `id` for command `reset_binding`: command reset_binding missing required "
         "key id"},
        {"change_keyboard_implementation_setting", json::object(),
         "invalid args `implementation` for command `change_keyboard_implementation_setting`: "
         "command change_keyboard_implementation_setting missing required key implementation"},
        {"start_tolva_keys_recording", json::object(),
         "invalid args `bindingId` for command `start_tolva_keys_recording`: command "
         "start_tolva_keys_recording missing required key bindingId"},
        {"no_such_command", json::object(), "Command no_such_command not found"},
    };
    for (const auto& [command, arguments, error] : cases) {
        const auto answered = call(command, arguments);
        ASSERT_FALSE(answered) << command;
        EXPECT_EQ(answered.error(), error);
    }
    EXPECT_EQ(fixture_.stored_settings_text(), before);
    const auto refused = call("start_tolva_keys_recording", {{"bindingId", "transcribe"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "tolva-keys is not the active keyboard implementation");
}

TEST(CommandDispatch, NamesAreAddedOnceAndAThrowingHandlerAnswersWithTheReason) {
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.add("echo", [](const platform::CommandCall& call) {
        return platform::CommandResult(
            nlohmann::ordered_json{{"window", call.window}, {"arguments", call.arguments}});
    }));
    const auto again = dispatcher.add("echo", nullptr);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "The command echo is registered already.");
    EXPECT_EQ(dispatcher.invoke("echo", "main", {{"a", 1}})->dump(),
              R"({"window":"main","arguments":{"a":1}})");

    ASSERT_TRUE(
        dispatcher.add("broken", [](const platform::CommandCall&) -> platform::CommandResult {
            throw std::runtime_error("no more room");
        }));
    const auto broken = dispatcher.invoke("broken", "main", {});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Command broken failed unexpectedly: no more room");
}

}  // namespace
}  // namespace wim_dax::shortcut
