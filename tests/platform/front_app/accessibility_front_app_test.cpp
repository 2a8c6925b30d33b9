// The front application as the accessibility service tells it: the program of the process that
// holds the focused element, this program (and its web views' processes) by its own identity, and
// the service's failures as sentences.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/front_app/accessibility_front_app.h"
#include "support/background_process.h"
#include "support/temp_home.h"

namespace wim_dax::platform::front_app {
namespace {

namespace a11y = accessibility;

// An element of a process; only the process is asked for.
class ElementOf final : public a11y::FocusedElement {
public:
    // An empty pid is an element whose process cannot be told.
    explicit ElementOf(std::optional<pid_t> pid) : pid_(pid) {}
    a11y::SelectedTextRead selected_text() override { return {}; }
    a11y::AttributeRead read_text_attribute(a11y::TextAttribute) override { return {}; }
    std::optional<a11y::ElementIdentity> identity() override { return std::nullopt; }
    std::optional<pid_t> process_id() override { return pid_; }
    bool is_secret() override { return false; }

private:
    std::optional<pid_t> pid_;
};

// A desktop whose focus is in `pid` (none: nothing is focused), or whose service fails.
class FocusIn final : public a11y::Accessibility {
public:
    using Answer = std::expected<std::optional<std::optional<pid_t>>, std::string>;
    // The answer has three layers. An error is a failing service, an empty outer optional means
    // that nothing is focused, and an empty inner one is a focused element without a known
    // process.
    explicit FocusIn(Answer answer) : answer_(std::move(answer)) {}
    bool is_trusted() override { return true; }
    // The pid is ignored, so both ways of asking give the same answer.
    std::expected<std::unique_ptr<a11y::FocusedElement>, std::string> read_focused_element(
        pid_t) override {
        return read_desktop_focused_element();
    }
    std::expected<std::unique_ptr<a11y::FocusedElement>, std::string> read_desktop_focused_element()
        override {
        if (!answer_)
            return std::unexpected(answer_.error());
        // No focus is a successful answer holding a null pointer, kept apart from the error above.
        // An empty inner pid still makes an element.
        if (!*answer_)
            return nullptr;
        return std::make_unique<ElementOf>(**answer_);
    }
    std::unique_ptr<a11y::SelectionObserver> create_observer(pid_t,
                                                             a11y::FocusedElement&) override {
        return nullptr;
    }
    std::expected<std::optional<std::string>, std::string> read_page_address(
        std::optional<pid_t>, std::chrono::milliseconds) override {
        return std::nullopt;
    }

private:
    Answer answer_;
};

// Takes the answer by value, so each call has a desktop and a front application of its own.
std::expected<FrontWindow, std::string> front_with(FocusIn::Answer answer) {
    AccessibilityFrontApp front(std::make_shared<FocusIn>(std::move(answer)));
    return front.front_window();
}

TEST(FrontAppAccessibility, TheFocusedProcesssProgramIsTheApplication) {
    // A real process is needed, since the expected name "sleep" is that of the program it runs.
    test::BackgroundProcess editor({"sleep", "30"});
    ASSERT_TRUE(editor.started());
    const auto front = front_with(std::optional<std::optional<pid_t>>(editor.pid()));
    ASSERT_TRUE(front) << front.error();
    EXPECT_EQ(front->bundle_id, "sleep");
    EXPECT_EQ(front->localized_name, "sleep");
    EXPECT_EQ(front->pid, editor.pid());

    // Nothing is focused here, which shows that finding a process by its class does not depend on
    // the focus.
    AccessibilityFrontApp lookup(std::make_shared<FocusIn>(std::nullopt));
    const auto found = lookup.pid_of_class("sleep");
    ASSERT_TRUE(found) << found.error();
    // Only presence is checked, as another sleep may be running on the same machine.
    EXPECT_TRUE(found->has_value());
    const auto missing = lookup.pid_of_class("no-such-program-here");
    ASSERT_TRUE(missing) << missing.error();
    // A class that no process has is an empty value, not an error.
    EXPECT_EQ(*missing, std::nullopt);
}

TEST(FrontAppAccessibility, AFocusInThisProcessIsThisApplication) {
    const auto front = front_with(std::optional<std::optional<pid_t>>(::getpid()));
    ASSERT_TRUE(front) << front.error();
    EXPECT_EQ(front->bundle_id, kOwnBundleId);
    EXPECT_EQ(front->localized_name, kOwnAppName);
}

// The main window's page runs in a WebKit process that this one started; a program that this one
// started otherwise is an application of its own.
TEST(FrontAppAccessibility, AFocusInAWebProcessOfThisOneIsThisApplication) {
    test::TempHome home;
    // The copy gives a harmless program the file name of WebKit's page process. The sleep in the
    // first test is a child of this process too but is reported under its own name, so being a
    // child alone is not enough.
    const auto web_process = home.root() / "WebKitWebProcess";
    std::filesystem::copy_file("/bin/sleep", web_process);
    test::BackgroundProcess page({web_process.string(), "30"});
    ASSERT_TRUE(page.started());
    const auto front = front_with(std::optional<std::optional<pid_t>>(page.pid()));
    ASSERT_TRUE(front) << front.error();
    EXPECT_EQ(front->bundle_id, kOwnBundleId);
    EXPECT_EQ(front->localized_name, kOwnAppName);
    // The identity is this application's, but the pid remains that of the process holding the
    // focus.
    EXPECT_EQ(front->pid, page.pid());
}

// No focus and a focus without a process share one sentence. The pid 999999999 is beyond what
// Linux hands out, so it has no program to name. A failure of the service keeps its own words
// behind a fixed beginning.
TEST(FrontAppAccessibility, NoFocusAndAFailingServiceAreErrorSentences) {
    const struct {
        FocusIn::Answer answer;
        std::string error;
    } cases[] = {
        {std::optional<std::optional<pid_t>>(), std::string(kNullResponse)},
        {std::optional<std::optional<pid_t>>(std::optional<pid_t>()), std::string(kNullResponse)},
        {std::optional<std::optional<pid_t>>(pid_t{999999999}), std::string(kEmptyBundleId)},
        {std::unexpected(std::string("Could not start the accessibility service: gone")),
         "The front application cannot be read: Could not start the accessibility service: "
         "gone"},
    };
    for (const auto& c : cases) {
        const auto front = front_with(c.answer);
        ASSERT_FALSE(front) << c.error;
        EXPECT_EQ(front.error(), c.error);
    }
}

}  // namespace
}  // namespace wim_dax::platform::front_app
