/*
 * Checks how the router takes a call, which thread runs it and that it is answered once with the
 * right text. One fixture registers the real setters over test settings and calls them by name, to
 * pin the refusals and what is stored. HeldTasks instead builds a router over a task queue that
 * the test runs by hand, and keeps each answer with the name of the thread that gave it. Task
 * commands wait in that queue, while the others run on the thread named "command-bridge" and have
 * to be waited for.
 */
#include "command_frame/router/command_router.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "command_frame/router/command_rows.h"
#include "command_frame/router/router_setters.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/setting_commands_fixture.h"
#include "platform/threads/thread.h"
#include "settings/field/audio_feedback_volume.h"

namespace wim_dax::command_frame::router {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::CommandCall;
using platform::CommandResult;

// CommandCatalogue.AsyncCommandsAreTheRoutersTasks checks which rows run as tasks; the others
// run on the delivering thread. A row answered inside the router holds up every call behind it,
// so only the bindings and the setters that change one value are such rows.
TEST(CommandRouter, TheTableHasEachNameOnceAndRunsOnlyQuickSettersInsideTheRouter) {
    const auto rows = command_rows();
    EXPECT_EQ(command_names().size(), rows.size()) << "every name is distinct";
    const std::set<declarations::Signature> quick{
        declarations::Signature::BindingOfTwoTexts, declarations::Signature::BindingOfText,
        declarations::Signature::FlagSetter, declarations::Signature::Float32Setter,
        declarations::Signature::TextSetter};
    // Counted so that the loop cannot pass merely because no row has the Router mode.
    std::size_t inside = 0;
    for (const auto& row : rows) {
        if (row.mode == CommandMode::Router) {
            ++inside;
            EXPECT_TRUE(quick.contains(row.signature)) << row.name;
            EXPECT_TRUE(row.name.starts_with("change_") || row.name.starts_with("reset_"))
                << row.name;
        }
    }
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(find_command_row("change_binding")->mode, CommandMode::Router);
}

// A dispatcher built with a list of names admits only those. The unknown name here is one letter
// longer than a real one, so a match by prefix would show.
TEST(CommandRouter, TheAppsDispatcherTakesOnlyRowsAndEachOnce) {
    platform::CommandDispatcher dispatcher(command_names());
    const auto handler = [](const CommandCall&) { return CommandResult(nullptr); };
    EXPECT_TRUE(dispatcher.add("change_ptt_setting", handler));
    const auto again = dispatcher.add("change_ptt_setting", handler);
    const auto unknown = dispatcher.add("change_ptt_settings", handler);
    ASSERT_FALSE(again);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(again.error(), "The command change_ptt_setting is registered already.");
    EXPECT_EQ(unknown.error(), "The command change_ptt_settings is not in the table of commands.");
    // A refused add leaves its reason in refusals(), in the order of the attempts, and does not
    // touch the names already registered.
    EXPECT_EQ(dispatcher.refusals(), (std::vector<std::string>{again.error(), unknown.error()}));
    EXPECT_EQ(dispatcher.names(), std::vector<std::string>{"change_ptt_setting"});
}

class CommandRouterCalls : public commands::test::SettingCommandsTest {
protected:
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    CommandRouterCalls() { EXPECT_TRUE(register_router_setters(dispatcher_, services_)); }

    // Built from members of the base fixture, which exist before this one. The constructor's body
    // runs after both, so the services are ready when the setters are registered.
    RouterSetterServices services_{settings_, events_};
};

TEST_F(CommandRouterCalls, ANameIsACommandOnlyWhenItIsExactlyARowWithAHandler) {
    // "echo" has a handler but is no row; "get_app_settings" is a row without one here.
    ASSERT_TRUE(dispatcher_.add("echo", [](const CommandCall&) { return CommandResult(1); }));
    // Wrong case, a trailing space, an extra letter, a handler without a row, a row without a
    // handler and an empty name all get the same error. The arguments are valid ones for the
    // setter, so only the name can be the cause.
    for (const char* name : {"Change_ptt_setting", "change_ptt_setting ", "change_ptt_settings",
                             "echo", "get_app_settings", ""}) {
        const auto answer = route(name, {{"enabled", true}});
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error(), "Command " + std::string(name) + " not found");
    }
    // A call refused for its name must not announce a change either.
    EXPECT_TRUE(events_.events().empty());
}

TEST_F(CommandRouterCalls, ArgumentsThatDoNotDecodeChangeNothing) {
    // Each refusal begins with the argument and the command; what follows tells a missing key from
    // a value of the wrong type.
    const std::string kind = "invalid args `enabled` for command `change_ptt_setting`: ";
    refused("change_ptt_setting", json::object(),
            kind + "command change_ptt_setting missing required key enabled");
    // Null in place of the whole object counts as an object without the key.
    refused("change_ptt_setting", nullptr,
            kind + "command change_ptt_setting missing required key enabled");
    // Keys are matched by case, so "Enabled" does not supply "enabled".
    refused("change_ptt_setting", {{"Enabled", true}},
            kind + "command change_ptt_setting missing required key enabled");
    refused("change_ptt_setting", {{"enabled", "yes"}},
            kind + "invalid type: string \"yes\", expected a boolean");
    // A key that is present but null is a wrong type, not a missing key.
    refused("change_ptt_setting", {{"enabled", nullptr}},
            kind + "invalid type: null, expected a boolean");
    // Raw bytes have a message of their own, as no key can be looked up in them.
    refused("change_ptt_setting", json::binary({0x7b, 0x7d}),
            kind +
                "command change_ptt_setting expected a value for key enabled but the IPC call "
                "used a bytes payload");
    refused("change_audio_feedback_volume_setting", {{"volume", "loud"}},
            "invalid args `volume` for command `change_audio_feedback_volume_setting`: invalid "
            "type: string \"loud\", expected f32");
}

TEST_F(CommandRouterCalls, ExtraKeysAreIgnoredAndAnIntegerVolumeIsAFloat) {
    EXPECT_EQ(ok("change_ptt_setting", {{"enabled", true}, {"extra", 1}, {"more", "x"}}), nullptr);
    EXPECT_EQ(stored()["push_to_talk"], true);
    EXPECT_EQ(ok("change_audio_feedback_volume_setting", {{"volume", 1}}), nullptr);
    EXPECT_EQ(stored()["audio_feedback_volume"], 1.0);
    // Needed beside the comparison above: to the JSON library the integer 1 equals 1.0, so
    // equality alone would not show that the volume was stored as an integer.
    EXPECT_TRUE(stored()["audio_feedback_volume"].is_number_float());
    EXPECT_EQ(settings::field::audio_feedback_volume(settings_), 1.0f);
}

// A router whose task runtime is a queue the test runs by hand, and whose answers are kept.
class HeldTasks {
public:
    // The handler gives back the id it decoded, so an answer shows which argument reached it.
    HeldTasks() {
        EXPECT_TRUE(dispatcher_.add("get_model_info",
                                    command_frame::settings_frame::one_argument<std::string>(
                                        "get_model_info", "modelId", [](const std::string& id) {
                                            return std::expected<std::string, std::string>(id);
                                        })));
    }

    // The result says only whether the router took the call. The answer itself comes through the
    // reply, possibly later and on another thread.
    bool call(std::string name, json arguments) {
        return router_.invoke_handler(
            {name, std::move(arguments), "main"},
            ReplyHandle(name, [this](const CommandResult& result) {
                // Replies may come from the delivering thread while the test reads, hence the
                // lock. The name noted is that of the thread giving the answer, which need not be
                // the one that ran the handler.
                std::lock_guard lock(mutex_);
                answers_.push_back({result, threads::current_thread_name()});
            }));
    }
    void run_tasks() {
        // The queue is emptied before anything runs, so a task queued meanwhile waits for the next
        // call and cannot disturb this loop. Each task gets a named thread and is joined before
        // the next starts, which keeps the answers in the order of the calls.
        for (auto& task : std::exchange(tasks_, {})) {
            auto started = threads::spawn({.name = "test-task"}, std::move(task));
            started->join();
        }
    }
    // Returns a copy made under the lock, so the test can go through it while more answers arrive.
    std::vector<std::pair<CommandResult, std::string>> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    std::mutex mutex_;
    std::vector<std::pair<CommandResult, std::string>> answers_;
    platform::CommandDispatcher dispatcher_;
    std::vector<std::function<void()>> tasks_;
    // When false, the runtime drops the task it is given and reports that it did not take it.
    bool accept_ = true;
    // Last, so that it ends first.
    CommandRouter router_{{
        .handlers = std::shared_ptr<const platform::CommandDispatcher>(std::shared_ptr<void>(),
                                                                       &dispatcher_),
        .spawn_task =
            [this](std::function<void()> task) {
                if (accept_) {
                    tasks_.push_back(std::move(task));
                }
                return accept_;
            },
    }};
};

TEST(CommandRouter, ATaskCommandIsTakenAtOnceAndRefusesItsArgumentFromTheTask) {
    HeldTasks held;
    // Taken although 7 is no string: true says nothing about the arguments, which are decoded in
    // the task.
    EXPECT_TRUE(held.call("get_model_info", {{"modelId", 7}}));
    EXPECT_TRUE(held.call("get_model_info", {{"modelId", "small"}}));
    EXPECT_TRUE(held.answers().empty()) << "nothing is decoded before the task runs";
    held.run_tasks();
    const auto answers = held.answers();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_FALSE(answers[0].first);
    EXPECT_EQ(answers[0].first.error(),
              "invalid args `modelId` for command `get_model_info`: invalid type: integer `7`, "
              "expected a string");
    EXPECT_EQ(answers[0].second, "test-task");
    EXPECT_EQ(answers[1].first, CommandResult("small"));
}

TEST(CommandRouter, ACallTheRuntimeDropsIsStillAnsweredOnce) {
    HeldTasks held;
    held.accept_ = false;
    // The refusal by the runtime does not turn into false here. The call counts as taken, and its
    // error answer is there as soon as call() returns, with no waiting.
    EXPECT_TRUE(held.call("get_model_info", {{"modelId", "small"}}));
    const auto answers = held.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first.error(), "Command get_model_info ended without an answer.");
}

TEST(CommandRouter, AThrowingBodyIsAnsweredOnceWithItsReason) {
    HeldTasks held;
    ASSERT_TRUE(held.dispatcher_.add("get_app_settings", [](const CommandCall&) -> CommandResult {
        throw std::runtime_error("no more room");
    }));
    ASSERT_TRUE(held.call("get_app_settings", json::object()));
    // The handler runs on the delivering thread, so the test has to poll. The deadline turns a
    // missing answer into a failed assertion instead of a test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (held.answers().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(50ms);  // room for a wrong second answer
    const auto answers = held.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first.error(),
              "Command get_app_settings failed unexpectedly: no more room");
    EXPECT_EQ(answers[0].second, "command-bridge");
}

// A deferred command hands its reply on and returns, so its task ends before the answer.
TEST(CommandRouter, ADeferredCommandFreesItsTaskAndAnswersFromWhereItIsDone) {
    HeldTasks held;
    // Keeps the reply beyond the handler's return, so the test decides when and on which thread it
    // is used.
    platform::CommandReply kept;
    ASSERT_TRUE(held.dispatcher_.add_deferred(
        "get_speech_analysis_catalog",
        [&kept](const CommandCall&, platform::CommandReply reply) { kept = std::move(reply); }));
    // Throws without using its reply, so the answer expected below has to be made from the
    // exception.
    ASSERT_TRUE(held.dispatcher_.add_deferred("get_speech_analysis_selection",
                                              [](const CommandCall&, platform::CommandReply) {
                                                  throw std::runtime_error("no more room");
                                              }));
    ASSERT_TRUE(held.dispatcher_.add_deferred(
        "get_speech_analysis_model", [](const CommandCall& call, platform::CommandReply reply) {
            const auto id = call.arguments.value("modelId", "");
            // The thread takes copies of the id and the reply, as the handler's own are gone by
            // the time it answers, 20 ms later.
            ASSERT_TRUE(threads::spawn_detached({.name = "later"}, [id, reply] {
                std::this_thread::sleep_for(20ms);
                reply(CommandResult(id));
            }));
        }));

    ASSERT_TRUE(held.call("get_speech_analysis_catalog", json::object()));
    held.run_tasks();
    EXPECT_TRUE(held.answers().empty()) << "the task ended without waiting for the answer";
    auto answering = threads::spawn({.name = "answering"}, [&kept] {
        kept(CommandResult(json::array()));
        // Lets go of the reply after its use. The single answer counted below shows that dropping
        // it then adds no second one.
        kept = nullptr;
    });
    answering->join();
    auto answers = held.answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, CommandResult(json::array()));
    EXPECT_EQ(answers[0].second, "answering");

    ASSERT_TRUE(held.call("get_speech_analysis_selection", json::object()));
    held.run_tasks();
    answers = held.answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].first.error(),
              "Command get_speech_analysis_selection failed unexpectedly: no more room");

    // A caller of the dispatcher itself still gets the answer as the call's result.
    EXPECT_EQ(held.dispatcher_.invoke("get_speech_analysis_model", "main", {{"modelId", "x"}}),
              CommandResult("x"));
    EXPECT_EQ(
        held.dispatcher_.invoke("get_speech_analysis_selection", "main", json::object()).error(),
        "Command get_speech_analysis_selection failed unexpectedly: no more room");
}

TEST(CommandRouter, DeliveringThreadCallsRunOneAfterAnotherInArrivalOrder) {
    HeldTasks held;
    struct Span {
        std::string name;
        std::chrono::steady_clock::time_point start, end;
    };
    std::mutex mutex;
    std::vector<Span> spans;
    // The calls run only once the callers are back, so a caller that waited would never be.
    std::promise<void> open;
    const std::shared_future<void> opened = open.get_future().share();
    for (const char* name : {"get_app_settings", "get_keyboard_implementation"}) {
        // The name is captured by value because the loop variable is gone when the handler runs.
        // The handler answers with its thread's name, which is compared below.
        ASSERT_TRUE(held.dispatcher_.add(name, [&, name](const CommandCall&) -> CommandResult {
            const auto start = std::chrono::steady_clock::now();
            // Capped so that a router that ran the body on the caller's thread would fail and not
            // hang: the first call would then take the full 10 s, above the 5 s allowed below.
            opened.wait_for(10s);
            std::this_thread::sleep_for(100ms);
            std::lock_guard lock(mutex);
            // Noted when a body ends, so the order of the spans is the order in which the calls
            // finished. Each start is taken before the wait, so two bodies running side by side
            // would both start early, and the second start would lie before the first end.
            spans.push_back({name, start, std::chrono::steady_clock::now()});
            return threads::current_thread_name();
        }));
    }
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(held.call("get_app_settings", json::object()));
    ASSERT_TRUE(held.call("get_keyboard_implementation", json::object()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the caller does not wait";
    EXPECT_TRUE(held.answers().empty()) << "the caller does not wait";
    open.set_value();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (held.answers().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(held.answers().size(), 2u);
    for (const auto& [answer, thread] : held.answers()) {
        EXPECT_EQ(answer, CommandResult("command-bridge"));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].name, "get_app_settings");
    EXPECT_LE(spans[0].end, spans[1].start) << "the second call waited for the first";
}

}  // namespace
}  // namespace wim_dax::command_frame::router
