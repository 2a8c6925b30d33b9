/*
 * Exercises the pieces an application is put together from: the state registry, the headless event
 * loop, and the builder that joins them with plugins and a setup step. State is in place before
 * the plugins start, plugins start during build(), setup runs inside run(), and the plugins stop
 * in reverse once the loop is over. Several tests write each step into a list and compare the
 * whole sequence, so an extra, missing or moved step fails.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/shell/app_builder.h"
#include "platform/shell/headless_event_loop.h"

namespace wim_dax::shell {
namespace {

struct Counter {
    int value = 0;
};

// Looks up state while it is released, as managers holding the application do.
struct LooksUpWhenReleased {
    StateRegistry* registry = nullptr;
    bool* looked_up = nullptr;
    ~LooksUpWhenReleased() {
        // The result does not matter. The call itself would block if the registry destroyed its
        // objects while holding a plain mutex that try_get() also takes.
        registry->try_get<Counter>();
        *looked_up = true;
    }
};

// manage() answers whether it took the object. The second Counter is refused, and comparing shared
// pointers compares addresses, so the check asks for the very object given first.
TEST(Shell, StateKeepsTheFirstObjectOfEachType) {
    StateRegistry state;
    EXPECT_EQ(state.try_get<Counter>(), nullptr);
    auto first = std::make_shared<Counter>(Counter{1});
    EXPECT_TRUE(state.manage(first));
    EXPECT_FALSE(state.manage(std::make_shared<Counter>(Counter{2})));
    EXPECT_EQ(state.try_get<Counter>(), first);

    bool looked_up = false;
    state.manage(std::make_shared<LooksUpWhenReleased>(LooksUpWhenReleased{&state, &looked_up}));
    state.clear();
    EXPECT_TRUE(looked_up) << "released outside the registry's lock";
    EXPECT_EQ(state.try_get<Counter>(), nullptr);
}

// Start queues a task and an exit with code 3, yet ready is reported before either. The handler
// prevents that first exit and asks again with 4; the second request goes through, so run()
// returns 4.
TEST(Shell, LoopRunsStartThenEventsAndPostedTasksUntilAnExitIsAllowed) {
    HeadlessEventLoop loop;
    std::vector<std::string> seen;
    std::thread::id start_thread;
    int exit_requests = 0;
    const auto status = loop.run(
        [&]() -> std::expected<void, std::string> {
            start_thread = std::this_thread::get_id();
            seen.push_back("start");
            // The thread is joined before start returns, so the task and the exit request are both
            // waiting when the loop begins and the expected order does not depend on timing.
            std::thread([&] {
                (void)loop.post([&] { seen.push_back("task from a thread"); });
                loop.request_exit(3);
            }).join();
            return {};
        },
        [&](RunEvent& event) {
            switch (event.kind()) {
                case RunEventKind::Ready:
                    seen.push_back("ready");
                    break;
                case RunEventKind::ExitRequested:
                    seen.push_back("exit requested " + std::to_string(event.exit_code()));
                    if (++exit_requests == 1) {
                        // Cancels this one request. The new one arrives as an event of its own,
                        // where exit_requests is already 2 and nothing prevents it.
                        event.prevent_exit();
                        loop.request_exit(4);
                    }
                    break;
                case RunEventKind::Exit:
                    EXPECT_EQ(std::this_thread::get_id(), start_thread);
                    seen.push_back("exit " + std::to_string(event.exit_code()));
                    break;
                case RunEventKind::Reopen:
                    break;
            }
        });
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 4);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "ready", "task from a thread",
                                              "exit requested 3", "exit requested 4", "exit 4"}));
    EXPECT_FALSE(loop.post([] {})) << "nothing runs after the loop";
}

// run() returns the error of start unchanged, and the handler is not called even for Ready or
// Exit.
TEST(Shell, AFailedStartEndsTheLoopBeforeAnyEvent) {
    HeadlessEventLoop loop;
    bool any_event = false;
    const auto status = loop.run(
        []() -> std::expected<void, std::string> {
            return std::unexpected(std::string("no storage"));
        },
        [&](RunEvent&) { any_event = true; });
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "no storage");
    EXPECT_FALSE(any_event);
}

// Records its start and stop into a shared journal.
class JournalPlugin final : public Plugin {
public:
    // The journal is held by reference and must outlive the plugin, whose shutdown() still writes
    // to it. The answer is what initialize() returns: a default PluginStart lets the start go on,
    // one with end_process ends it, and an error fails it.
    JournalPlugin(std::string name, std::vector<std::string>& journal,
                  std::expected<PluginStart, std::string> answer = PluginStart{})
        : name_(std::move(name)), journal_(journal), answer_(std::move(answer)) {}
    std::string_view name() const override { return name_; }
    std::expected<PluginStart, std::string> initialize(App& app) override {
        // The suffix tells whether managed state could already be looked up at this moment, which
        // pins the order of state and plugins.
        journal_.push_back("start " + name_ + (app.try_state<Counter>() ? " (state ready)" : ""));
        return answer_;
    }
    void shutdown() override { journal_.push_back("stop " + name_); }

private:
    std::string name_;
    std::vector<std::string>& journal_;
    std::expected<PluginStart, std::string> answer_;
};

TEST(Shell, PluginsStartInOrderAndStopInReverseAfterTheLoop) {
    std::vector<std::string> journal;
    AppBuilder builder;
    // This Counter holds 0 and the one of the service plugin holds 9. The registry keeps one
    // object per type, so reading 0 after build() shows which came first. The counter plugin
    // writes no journal, so it is absent from the expected steps.
    builder.manage(std::make_shared<Counter>())
        .plugin(std::make_unique<JournalPlugin>("dialog", journal))
        .plugin(std::make_unique<JournalPlugin>("log", journal))
        .plugin(service_plugin<Counter>("counter", std::make_shared<Counter>(Counter{9})))
        .setup([&](const AppHandle& app) -> std::expected<void, std::string> {
            journal.push_back("setup");
            // Asks for the exit during setup, so that run() comes back without any outside event.
            app->exit(0);
            return {};
        });
    EXPECT_EQ(builder.plugins().names(),
              (std::vector<std::string_view>{"dialog", "log", "counter"}));
    auto application = builder.build({"com.example", "Example", "1"});
    ASSERT_TRUE(application) << application.error();
    EXPECT_FALSE(application->ended_with());
    EXPECT_EQ(application->handle()->try_state<Counter>()->value, 0)
        << "state given to the builder comes first";
    const auto status = application->run();
    ASSERT_TRUE(status);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"start dialog (state ready)", "start log (state ready)",
                                        "setup", "stop log", "stop dialog"}));
    // The handle still works after the run but the state is gone, so code that keeps a handle must
    // expect null here.
    EXPECT_EQ(application->handle()->try_state<Counter>(), nullptr) << "state released";
}

TEST(Shell, APluginCanEndTheStartOrFailIt) {
    // The journal lives outside the block. Builder and application are destroyed before the
    // comparison, so the stop entries have been written by then.
    std::vector<std::string> journal;
    {
        AppBuilder builder;
        builder.plugin(std::make_unique<JournalPlugin>("log", journal))
            .plugin(std::make_unique<JournalPlugin>("single-instance", journal,
                                                    PluginStart{.end_process = 0}))
            .plugin(std::make_unique<JournalPlugin>("fs", journal));
        auto application = builder.build({});
        ASSERT_TRUE(application);
        // ended_with() is an optional, which keeps an end with code 0 apart from no end at all.
        EXPECT_EQ(application->ended_with(), 0);
    }
    // The plugin that ended the start was itself initialized, so it is stopped too, ahead of log.
    EXPECT_EQ(journal, (std::vector<std::string>{"start log", "start single-instance",
                                                 "stop single-instance", "stop log"}))
        << "plugins after the one that ended the start never start";

    AppBuilder failing;
    failing.plugin(std::make_unique<JournalPlugin>("store", journal,
                                                   std::unexpected(std::string("disk full"))));
    const auto application = failing.build({});
    ASSERT_FALSE(application);
    // build() puts the plugin's name in front of the plugin's own text.
    EXPECT_EQ(application.error(), "The store plugin failed to start: disk full");
}

// build() succeeds because it does not run setup; the error comes out of run(), behind a prefix.
TEST(Shell, ASetupErrorIsTheRunsError) {
    AppBuilder builder;
    builder.setup([](const AppHandle&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("Failed to initialize history manager: locked"));
    });
    auto application = builder.build({});
    ASSERT_TRUE(application);
    const auto status = application->run();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "Failed to setup app: Failed to initialize history manager: locked");
}

}  // namespace
}  // namespace wim_dax::shell
