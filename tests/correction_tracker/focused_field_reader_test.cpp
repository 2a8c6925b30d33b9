#include "correction_tracker/focused_field_reader.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "scripted_desktop.h"
#include "support/log_capture.h"

namespace wim_dax::correction_tracker {
namespace {

using test::field;
using test::ScriptedDesktop;

constexpr pid_t kChat = 410;
constexpr pid_t kOther = 520;
constexpr const char* kChatId = "org.example.chat";

// One call of a reader after an optional change of the desktop.
struct Step {
    std::function<void(ScriptedDesktop&)> change;
    enum class Ask { Read, Same } ask = Ask::Read;
    std::optional<std::string> text;  // Read
    bool same = false;                // Same
};

struct ReaderCase {
    const char* name;
    std::optional<std::string> bundle_id;
    std::vector<Step> steps;
    const char* logged = nullptr;
};

void chat_in_front_with(ScriptedDesktop& d, accessibility::ScriptedField f) {
    d.apps->set_running(kChatId, kChat);
    d.apps->set_front(kChat);
    d.accessibility->set_focused_field(kChat, std::move(f));
}

const auto kInFront = [](ScriptedDesktop& d) { chat_in_front_with(d, field(kChat, "/e/1", "hi")); };

// A Wayland compositor names the window in front by its app id alone, no process: the field is
// the active window's focused element.
void chat_in_front_by_id_with(ScriptedDesktop& d, accessibility::ScriptedField f) {
    d.apps->set_running(kChatId, 0);
    d.apps->set_front(std::nullopt);
    d.apps->set_front_id(kChatId);
    d.accessibility->set_desktop_focused_field(std::move(f));
}

const auto kInFrontById = [](ScriptedDesktop& d) {
    chat_in_front_by_id_with(d, field(kChat, "/e/1", "hi"));
};
using Ask = Step::Ask;

const ReaderCase kCases[] = {
    {"TwoReadsOfOneField",
     kChatId,
     {{kInFront, Ask::Read, "hi"}, {{}, Ask::Read, "hi"}, {{}, Ask::Same, {}, true}}},
    {"AnotherFieldOfTheSameAppIsRefused",
     kChatId,
     {{kInFront, Ask::Read, "hi"},
      {[](ScriptedDesktop& d) {
           d.accessibility->set_focused_field(kChat, field(kChat, "/e/2", "elsewhere"));
       },
       Ask::Read, std::nullopt},
      {{}, Ask::Same, {}, false}},
     "Focused text field changed during correction monitoring"},
    {"AnotherAppInFrontThenBack",
     kChatId,
     {{kInFront, Ask::Read, "hi"},
      {[](ScriptedDesktop& d) { d.apps->set_front(kOther); }, Ask::Read, std::nullopt},
      {{}, Ask::Same, {}, false},
      {[](ScriptedDesktop& d) { d.apps->set_front(kChat); }, Ask::Read, "hi"}},
     "is no longer frontmost"},
    {"EmptyValueGivesTheSelection",
     kChatId,
     {{[](ScriptedDesktop& d) {
           auto f = field(kChat, "/e/1", "");
           f.selected = "picked";
           f.title = "title";
           chat_in_front_with(d, f);
       },
       Ask::Read, "picked"}}},
    {"AnEmptiedFieldReadsAsAnEmptyText",
     kChatId,
     {{kInFront, Ask::Read, "hi"},
      {[](ScriptedDesktop& d) {
           d.accessibility->set_focused_field(kChat, field(kChat, "/e/1", ""));
       },
       Ask::Read, ""},
      {{}, Ask::Same, {}, true}}},
    {"AnElementWithoutTextOrNameReadsAsNothing",
     kChatId,
     {{[](ScriptedDesktop& d) {
           auto f = field(kChat, "/e/1", "");
           f.has_text = false;
           chat_in_front_with(d, f);
       },
       Ask::Read, std::nullopt}},
     "Could not read text from destination field via AX APIs"},
    {"BlankBundleIdFollowsTheFrontApp",
     std::string("  "),
     {{[](ScriptedDesktop& d) {
           d.apps->set_front(kOther);
           d.accessibility->set_focused_field(kOther, field(kOther, "/e/9", "front text"));
       },
       Ask::Read, "front text"}}},
    {"AppNotRunning",
     std::string("org.example.absent"),
     {{kInFront, Ask::Read, std::nullopt}, {{}, Ask::Same, {}, false}},
     "Destination application identity was never captured; stopping monitor"},
    {"ElementOfAnotherPidIsRejectedAndNotBound",
     kChatId,
     {{[](ScriptedDesktop& d) {
           d.apps->set_running(kChatId, kChat);
           d.apps->set_front(kChat);
           d.accessibility->set_focused_field(kChat, std::nullopt);
           d.accessibility->set_desktop_focused_field(field(kOther, "/e/5", "stranger"));
       },
       Ask::Read, std::nullopt},
      {kInFront, Ask::Read, "hi"}},
     "Rejected focused element from pid 520; expected destination pid 410"},
    {"SameBeforeTheFirstRead", kChatId, {{kInFront, Ask::Same, {}, true}}},
    {"AnAppKnownByIdIsReadFromTheActiveWindowsFocus",
     kChatId,
     {{kInFrontById, Ask::Same, {}, true},
      {{}, Ask::Read, "hi"},
      {{}, Ask::Same, {}, true},
      {[](ScriptedDesktop& d) {
           d.accessibility->set_desktop_focused_field(field(kChat, "/e/1", "hi there"));
       },
       Ask::Read, "hi there"}}},
    {"AnAppKnownByIdIsNotReadWhileAnotherIsInFront",
     kChatId,
     {{kInFrontById, Ask::Read, "hi"},
      {[](ScriptedDesktop& d) { d.apps->set_front_id("org.example.other"); }, Ask::Read,
       std::nullopt},
      {{}, Ask::Same, {}, false},
      {[](ScriptedDesktop& d) { d.apps->set_front_id(std::nullopt); }, Ask::Same, {}, false},
      {[](ScriptedDesktop& d) { d.apps->set_front_id(kChatId); }, Ask::Read, "hi"}},
     "is no longer frontmost"},
    {"AnAppKnownByIdKeepsTheProcessAndFieldOfItsFirstRead",
     kChatId,
     {{kInFrontById, Ask::Read, "hi"},
      {[](ScriptedDesktop& d) {
           d.accessibility->set_desktop_focused_field(field(kOther, "/e/1", "stranger"));
       },
       Ask::Read, std::nullopt},
      {[](ScriptedDesktop& d) {
           d.accessibility->set_desktop_focused_field(field(kChat, "/e/2", "elsewhere"));
       },
       Ask::Read, std::nullopt},
      {{}, Ask::Same, {}, false}},
     "Focused text field changed during correction monitoring"},
    {"PasswordFieldIsNeverRead",
     kChatId,
     {{[](ScriptedDesktop& d) {
           auto f = field(kChat, "/e/1", "hunter2");
           f.secret = true;
           chat_in_front_with(d, f);
       },
       Ask::Read, std::nullopt},
      {{}, Ask::Same, {}, true}}},
};

class FocusedFieldReaderCases : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(FocusedFieldReaderCases, AnswersEachStep) {
    const ReaderCase& c = GetParam();
    wim_dax::test::LogCapture logs;
    ScriptedDesktop desktop;
    const auto reader = desktop.reader(c.bundle_id);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (step.change)
            step.change(desktop);
        if (step.ask == Ask::Read) {
            const auto read = reader->read_focused_field_text();
            ASSERT_TRUE(read.has_value()) << "step " << i << ": " << read.error();
            EXPECT_EQ(*read, step.text) << "step " << i;
        } else {
            const auto same = reader->is_same_focused_field();
            ASSERT_TRUE(same.has_value()) << "step " << i << ": " << same.error();
            EXPECT_EQ(*same, step.same) << "step " << i;
        }
    }
    if (c.logged)
        EXPECT_TRUE(logs.contains(c.logged));
}

INSTANTIATE_TEST_SUITE_P(FocusedFieldReader, FocusedFieldReaderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FocusedFieldReader, UntrustedReadsNothingAndBindsNothing) {
    wim_dax::test::LogCapture logs;
    ScriptedDesktop desktop;
    chat_in_front_with(desktop, field(kChat, "/e/1", "hi"));
    desktop.accessibility->set_trusted(false);
    const auto reader = desktop.reader(kChatId);
    EXPECT_EQ(*reader->read_focused_field_text(), std::nullopt);
    EXPECT_EQ(logs.count(log::Level::Warn, "Accessibility permissions not yet granted"), 1u);
    // Granted later, another field of the app is read: nothing was bound meanwhile.
    desktop.accessibility->set_trusted(true);
    desktop.accessibility->set_focused_field(kChat, field(kChat, "/e/2", "later"));
    EXPECT_EQ(*reader->read_focused_field_text(), "later");
}

}  // namespace
}  // namespace wim_dax::correction_tracker
