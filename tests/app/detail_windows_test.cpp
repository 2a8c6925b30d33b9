// The detail panel and the model hub on a window backend that records every step and event in
// one order, with the commands the pages call.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/detail_windows.h"
#include "app/window_events.h"
#include "platform/bridge/command_dispatcher.h"
#include "platform/shell/app.h"
#include "support/inline_loop.h"
#include "support/log_capture.h"
#include "support/recording_windows.h"

namespace wim_dax::app {
namespace {

using Steps = std::vector<std::string>;

using test::InlineLoop;

// Windows and events in one record: "event detail-navigate \"x\" -> detail-view".
class WindowsAndEvents final : public test::RecordingWindows, public platform::EventSink {
public:
    std::expected<void, std::string> create(const shell::WindowSpec& spec) override {
        // The injected failure is still recorded as a step, so a test can see that a window was
        // attempted. The base class is not called.
        if (create_error) {
            (void)record("failed create", spec.label);
            return std::unexpected(*create_error);
        }
        return RecordingWindows::create(spec);
    }
    // Written with "-> every window" as its target, so a broadcast cannot pass for an event sent
    // to a single window.
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override {
        return record("event " + std::string(event) + " " + payload.dump(), "-> every window");
    }
    std::expected<void, std::string> emit_to(std::string_view window, std::string_view event,
                                             const nlohmann::ordered_json& payload) override {
        // Unlike a failed create, a failed send leaves no step; tests find it through the log
        // instead.
        if (emit_error) {
            return std::unexpected(*emit_error);
        }
        return record("event " + std::string(event) + " " + payload.dump(),
                      "-> " + std::string(window));
    }
    // Finishes the page load of the window made under `label`.
    void load_page(std::string_view label) {
        // Runs the callback that the application put into the window's specification, as a real
        // page load would. It can be called repeatedly to imitate reloads, and does nothing for a
        // label that was not created.
        for (const auto& spec : created()) {
            if (spec.label == label) {
                spec.on_page_load(true);
            }
        }
    }

    // While set, every create fails with this text; resetting it lets the next one succeed.
    std::optional<std::string> create_error;
    // Applies to events sent to one window, not to broadcasts.
    std::optional<std::string> emit_error;
};

// Commands enter through the dispatcher as if the main window had called them, and window events
// enter through the handler that the app installed. Both lead to steps on one recording object,
// which the tests compare as exact lists directly after the call.
class DetailViewRouting : public testing::Test {
protected:
    void SetUp() override {
        // The same object serves as window backend and event sink. That gives a single order
        // across both, so a test can require that an event comes before the window is shown.
        app_ = shell::App::create(
            {.loop = std::make_shared<InlineLoop>(), .windows = windows_, .events = windows_});
        register_detail_windows(app_, {kOrigin + std::string(kDetailPagePath), std::nullopt});
        ASSERT_TRUE(register_detail_view_commands(app_, dispatcher_));
        // Connects the recorded backend to the application's own event handling; without it,
        // closing a window or losing focus would have no effect here.
        app_->windows().set_event_handler(
            [this](shell::WindowEvent& event) { on_window_event(app_, event); });
    }

    platform::CommandResult call(std::string_view command, nlohmann::json args) {
        return dispatcher_.invoke(command, "main", args);
    }
    void show(std::string section) {
        ASSERT_TRUE(call("show_detail_view", {{"section", section}}));
    }
    // Forgets the earlier steps first, so the result holds just what the action caused and set-up
    // calls do not need to be listed.
    Steps steps_after(const std::function<void()>& action) {
        windows_->clear_steps();
        action();
        return windows_->steps();
    }
    // The handler gets the event by reference and may change it, so the event is returned as the
    // handler left it.
    shell::WindowEvent window_event(shell::WindowEventKind kind, std::string label) {
        shell::WindowEvent event{kind, std::move(label)};
        windows_->handler(event);
        return event;
    }

    static constexpr const char* kOrigin = "http://127.0.0.1:47635";
    test::LogCapture logs_;
    std::shared_ptr<WindowsAndEvents> windows_ = std::make_shared<WindowsAndEvents>();
    platform::CommandDispatcher dispatcher_;
    shell::AppHandle app_;
};

TEST_F(DetailViewRouting, TheHubIsMadeOnceThenBroughtBackAndMainHearsTrueEachTime) {
    // No detail-navigate yet: a new window has no loaded page to receive it, so the section is
    // sent once the load finishes.
    EXPECT_EQ(steps_after([&] { show("model-hub"); }),
              (Steps{"create model-hub-view", "event model-hub-visibility true -> main"}));
    const auto hub = windows_->created().at(0);
    EXPECT_EQ(hub.url, "http://127.0.0.1:47635/src/detail/index.html");
    EXPECT_EQ(hub.title, "Wim Dax");
    EXPECT_EQ(std::tie(hub.width, hub.height, hub.min_width, hub.min_height),
              std::tuple(1000, 900, 560, 640));
    EXPECT_FALSE(hub.panel);
    ASSERT_EQ(hub.start_scripts.size(), 2u) << "the start object and the fetch shim";
    EXPECT_NE(hub.start_scripts[0].find(R"("label":"model-hub-view")"), std::string::npos);
    EXPECT_EQ(logs_.count(log::Level::Debug, "Model hub window created"), 1u);

    EXPECT_EQ(steps_after([&] { windows_->load_page("model-hub-view"); }),
              (Steps{"event detail-navigate \"model-hub\" -> model-hub-view"}));
    // The page is told its section before the window is brought back, so it does not first appear
    // with older content. The main window hears true again even though it was told before.
    EXPECT_EQ(steps_after([&] { show("model-hub"); }),
              (Steps{"event detail-navigate \"model-hub\" -> model-hub-view",
                     "unminimize model-hub-view", "show model-hub-view", "focus model-hub-view",
                     "event model-hub-visibility true -> main"}));
    EXPECT_EQ(logs_.count(log::Level::Debug, "Model hub shown"), 1u);
    EXPECT_EQ(windows_->created().size(), 1u);
    // Messages about the hub share one log target, so a filter on that name catches them all.
    for (const auto& record : logs_.records()) {
        if (record.message.starts_with("Model hub")) {
            EXPECT_EQ(record.target, "wim_dax::detail_view");
        }
    }
}

TEST_F(DetailViewRouting, APanelShowsItsFirstSectionOnEveryLoadAndANewOneBeforeItComesBack) {
    EXPECT_EQ(call("get_detail_target_section", nlohmann::json::object()),
              nlohmann::ordered_json(nullptr))
        << "nothing was asked yet";
    // Unlike the hub, the panel sends no visibility event to the main window.
    EXPECT_EQ(steps_after([&] { show("write-profiles"); }), (Steps{"create detail-view"}));
    const auto panel = windows_->created().at(0);
    EXPECT_EQ(std::tie(panel.width, panel.height, panel.min_width, panel.min_height),
              std::tuple(800, 900, 560, 640));
    EXPECT_TRUE(panel.panel);
    EXPECT_FALSE(panel.focused) << "brought to the front without taking the focus";
    EXPECT_EQ(
        logs_.count(log::Level::Debug, "Detail view panel created for section: write-profiles"),
        1u);
    EXPECT_EQ(steps_after([&] { windows_->load_page("detail-view"); }),
              (Steps{"event detail-navigate \"write-profiles\" -> detail-view"}));
    EXPECT_EQ(call("get_detail_target_section", {}), nlohmann::ordered_json("write-profiles"));

    // The section changes in the existing window, with the event placed ahead of the steps that
    // show it.
    EXPECT_EQ(steps_after([&] { show("general"); }),
              (Steps{"event detail-navigate \"general\" -> detail-view", "unminimize detail-view",
                     "show detail-view", "focus detail-view"}));
    EXPECT_EQ(logs_.count(log::Level::Debug, "Detail view shown for section: general"), 1u);
    // Two values are kept apart. The load event carries the section from the panel's creation,
    // "write-profiles", while the command below returns the latest request, "general".
    EXPECT_EQ(steps_after([&] { windows_->load_page("detail-view"); }),
              (Steps{"event detail-navigate \"write-profiles\" -> detail-view"}))
        << "a reload gets the section the panel was made for";
    EXPECT_EQ(call("get_detail_target_section", {}), nlohmann::ordered_json("general"));
    EXPECT_EQ(windows_->created().size(), 1u);
}

TEST_F(DetailViewRouting, ClosingEitherWindowHidesItAndOnlyTheHubTellsMain) {
    show("model-hub");
    show("general");
    struct Case {
        const char* label;
        Steps steps;
    };
    // Both windows are hidden, but only the hub has a state that the main window follows, so only
    // its case expects an event.
    const Case cases[] = {
        {"model-hub-view", {"hide model-hub-view", "event model-hub-visibility false -> main"}},
        {"detail-view", {"hide detail-view"}},
    };
    for (const auto& c : cases) {
        // Built here rather than through window_event() because the steps and the changed event
        // are both checked.
        shell::WindowEvent event{shell::WindowEventKind::CloseRequested, c.label};
        EXPECT_EQ(steps_after([&] { windows_->handler(event); }), c.steps) << c.label;
        // Preventing the close is what keeps the window alive; otherwise there would be nothing to
        // bring back and the count of 2 below would grow.
        EXPECT_TRUE(event.close_prevented) << c.label;
    }
    show("general");
    show("model-hub");
    EXPECT_EQ(windows_->created().size(), 2u) << "the same windows come back";
}

TEST_F(DetailViewRouting, TheHubHidesOnFocusLossUnlessItHasANativeDialogOpen) {
    show("model-hub");
    show("general");
    EXPECT_EQ(
        steps_after([&] { window_event(shell::WindowEventKind::FocusLost, "model-hub-view"); }),
        (Steps{"hide model-hub-view", "event model-hub-visibility false -> main"}));
    // Same event, other label: the rule for focus loss depends on which window lost it.
    EXPECT_EQ(steps_after([&] { window_event(shell::WindowEventKind::FocusLost, "detail-view"); }),
              Steps{})
        << "the panel stays when another window is active";

    // A native dialog takes the focus from the hub, which would then hide underneath its own
    // dialog, so the page sets this flag while one is open.
    ASSERT_TRUE(call("set_model_hub_native_dialog_active", {{"active", true}}));
    EXPECT_EQ(
        steps_after([&] { window_event(shell::WindowEventKind::FocusLost, "model-hub-view"); }),
        Steps{});
    ASSERT_TRUE(call("set_model_hub_native_dialog_active", {{"active", false}}));
    // With the flag lowered, the two steps are back: the hide and the visibility event.
    EXPECT_EQ(steps_after([&] {
                  window_event(shell::WindowEventKind::FocusLost, "model-hub-view");
              }).size(),
              2u);
}

TEST_F(DetailViewRouting, AHubThatCouldNotBeMadeLeavesMainUndimmed) {
    windows_->create_error = "no display";
    // No visibility event follows the failed attempt; a true here would leave the main window
    // dimmed with no hub in front of it.
    EXPECT_EQ(steps_after([&] { show("model-hub"); }), (Steps{"failed create model-hub-view"}));
    EXPECT_EQ(logs_.count(log::Level::Error, "Failed to create model hub window: no display"), 1u);
    EXPECT_EQ(steps_after([&] { show("write-profiles"); }), (Steps{"failed create detail-view"}));
    EXPECT_EQ(logs_.count(log::Level::Error, "Failed to create detail view panel: no display"), 1u);
    // The section is therefore remembered before the window is attempted, independent of how that
    // ends.
    EXPECT_EQ(call("get_detail_target_section", {}), nlohmann::ordered_json("write-profiles"))
        << "the request is kept even when its window failed";

    // A failed attempt leaves nothing behind that counts as an existing window, so the next
    // request creates one instead of trying to show it.
    windows_->create_error.reset();
    EXPECT_EQ(steps_after([&] { show("model-hub"); }),
              (Steps{"create model-hub-view", "event model-hub-visibility true -> main"}))
        << "the next request tries again";
}

TEST_F(DetailViewRouting, CallsWithoutTheirArgumentAreRefusedAndChangeNothing) {
    // The cases are a missing argument, a number in place of text, and text in place of a boolean;
    // "yes" is not converted to true.
    const struct {
        const char* command;
        nlohmann::json args;
    } cases[] = {
        {"show_detail_view", nlohmann::json::object()},
        {"show_detail_view", {{"section", 7}}},
        {"set_model_hub_native_dialog_active", {{"active", "yes"}}},
    };
    for (const auto& c : cases) {
        const auto result = call(c.command, c.args);
        ASSERT_FALSE(result) << c.command << " " << c.args.dump();
        // The error has to name the command, so that a caller can tell which call was refused.
        EXPECT_NE(result.error().find(c.command), std::string::npos) << result.error();
    }
    EXPECT_TRUE(windows_->created().empty());
    // Still null, so the refused section 7 was not remembered either.
    EXPECT_EQ(call("get_detail_target_section", {}), nlohmann::ordered_json(nullptr));
}

TEST_F(DetailViewRouting, AnEventThatCannotBeSentIsLoggedAndTheWindowStillComes) {
    // Set before the hub is requested, so it hits both events: the visibility event at creation
    // and the section event when the page loads.
    windows_->emit_error = "the loop has ended";
    show("model-hub");
    windows_->load_page("model-hub-view");
    EXPECT_EQ(
        logs_.count(log::Level::Error, "Failed to emit model-hub-visibility: the loop has ended"),
        1u);
    EXPECT_EQ(logs_.count(log::Level::Error,
                          "Failed to emit detail-navigate for section 'model-hub': the loop has "
                          "ended"),
              1u);
    // The window exists although neither event got through: a failed send is logged and does not
    // undo or stop the opening.
    EXPECT_EQ(windows_->created().size(), 1u);
}

}  // namespace
}  // namespace wim_dax::app
