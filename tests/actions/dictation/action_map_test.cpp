#include <gtest/gtest.h>

#include "actions/dictation/action_map.h"
#include "actions/dictation/transcribe_action.h"
#include "dictation_fixture.h"
#include "support/log_capture.h"

namespace wim_dax::actions::dictation {
namespace {

using test::DictationHarness;

TEST(ActionMap, EveryEntryIsFoundByItsExactId) {
    std::vector<std::string> ids;
    for (const auto& [id, action] : action_map()) {
        ids.push_back(id);
    }
    // Vectors are compared, so the order counts as well: the ids are expected in ascending order,
    // "transcribe" before "translate_selection". A new action needs its id at its sorted place
    // here.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "cancel", "rewrite_selection", "speak_last_output", "speak_selection",
                       "stop_speaking", "test", "toggle_command_menu", "transcribe",
                       "transcribe_with_post_process", "translate_selection"}));
    // Another case, a trailing blank, an unknown word and an empty id must all give null, so no
    // near match is accepted.
    for (const char* missing : {"Transcribe", "transcribe ", "dictate", ""}) {
        EXPECT_EQ(find_action(missing), nullptr) << missing;
    }
    EXPECT_EQ(find_action("cancel"), find_action("cancel")) << "one shared action";

    const struct {
        const char* id;
        std::uint8_t kind;
        bool post_process;
    } dictation[] = {{"transcribe", TranscribeAction::kDictation, false},
                     {"transcribe_with_post_process", TranscribeAction::kDictation, true},
                     {"rewrite_selection", TranscribeAction::kSelectionRewrite, false}};
    for (const auto& d : dictation) {
        // A dynamic_cast of null gives null, so the assertion below catches a missing id as well
        // as an action of another type.
        const auto* action = dynamic_cast<const TranscribeAction*>(find_action(d.id).get());
        ASSERT_NE(action, nullptr) << d.id;
        EXPECT_EQ(action->kind(), d.kind) << d.id;
        EXPECT_EQ(action->post_process(), d.post_process) << d.id;
    }
}

TEST(ActionMap, PressesRunTheSimpleActions) {
    const struct {
        const char* id;
        std::vector<std::string> calls;
    } cases[] = {
        {"cancel", {"cancel_current_operation"}},
        {"speak_last_output", {"speak_last_output"}},
        {"speak_selection", {"speak_selection"}},
        {"translate_selection", {"translate_selection"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DictationHarness harness;
        find_action(c.id)->start(*harness.app, c.id, "ctrl+k");
        // The whole list is compared, so a second call or an additional one fails the case too; a
        // new harness for each case keeps earlier presses out.
        EXPECT_EQ(harness.log->names(), c.calls);
    }
}

TEST(ActionMap, ToggleCommandMenuShowsTheMainWindowAndEmits) {
    DictationHarness harness;
    find_action("toggle_command_menu")->start(*harness.app, "toggle_command_menu", "ctrl+k");
    EXPECT_EQ(harness.windows->calls("show_main_window").size(), 1u);
    EXPECT_EQ(harness.events->payloads("toggle-command-menu"),
              (std::vector<nlohmann::json>{nullptr}));
}

TEST(ActionMap, StopSpeakingSetsTheFlagOfARunningPlayback) {
    DictationHarness harness;
    const auto stop_speaking = find_action("stop_speaking");
    wim_dax::test::LogCapture logs;
    // The flag pointer is null at this point, and the press must still log its line. The count is
    // read before the later presses could add to it.
    stop_speaking->start(*harness.app, "stop_speaking", "esc");  // nothing plays
    EXPECT_EQ(logs.count(log::Level::Debug,
                         "StopSpeakingAction::start called for binding: stop_speaking"),
              1u);
    harness.speech->playing = std::make_shared<std::atomic<bool>>(false);
    stop_speaking->start(*harness.app, "stop_speaking", "esc");
    EXPECT_TRUE(harness.speech->playing->load());
    harness.app->speech = nullptr;  // no speech manager at all
    stop_speaking->start(*harness.app, "stop_speaking", "esc");
    EXPECT_TRUE(harness.events->events().empty());
}

TEST(ActionMap, ReleasesOfSimpleActionsDoNothing) {
    DictationHarness harness;
    harness.speech->playing = std::make_shared<std::atomic<bool>>(false);
    for (const char* id : {"cancel", "speak_last_output", "speak_selection", "translate_selection",
                           "stop_speaking", "toggle_command_menu"}) {
        find_action(id)->stop(*harness.app, id, "ctrl+k");
    }
    EXPECT_TRUE(harness.log->calls().empty());
    EXPECT_TRUE(harness.events->events().empty());
    EXPECT_TRUE(harness.windows->calls().empty());
    // The flag began as false. A release that acted like a press of stop_speaking would have
    // turned it true, which neither the call log nor the events would show.
    EXPECT_FALSE(harness.speech->playing->load());
}

TEST(ActionMap, TestActionLogsPressAndRelease) {
    DictationHarness harness;
    wim_dax::test::LogCapture logs;
    find_action("test")->start(*harness.app, "test", "ctrl+t");
    find_action("test")->stop(*harness.app, "test", "ctrl+t");
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcut ID 'test': Started - ctrl+t (App: wim-dax)"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Info, "Shortcut ID 'test': Stopped - ctrl+t (App: wim-dax)"),
              1u);
}

}  // namespace
}  // namespace wim_dax::actions::dictation
