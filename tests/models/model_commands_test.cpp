/*
 * Checks the launcher that runs a model command's callable on a separate thread carrying the
 * command's name and returns its std::expected to the caller, along with the listing and
 * inspection commands. The tests cover the thread's name and stack size, a callable that throws,
 * and one that returns an error. The last test reads the catalogue through a shared manager, turns
 * rows into JSON, and then runs the same command from two calling threads at once.
 */
#include "models/model_commands.h"

#include <pthread.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "model_harness.h"
#include "models/model_catalog.h"

namespace wim_dax::models {
namespace {

// Linux keeps 15 characters of a thread name plus the closing zero, so a longer name comes back
// cut.
std::string kernel_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ModelCommands, WorkRunsOnANamedThreadWithABigStack) {
    const auto answer = run_model_platform_command<std::string>(
        "set-tts-platform-selection", []() -> std::expected<std::string, std::string> {
            pthread_attr_t attributes;
            // Fills the attributes from the running thread, not from defaults, so the size read
            // below is what this thread really got. The call may allocate, hence the destroy.
            pthread_getattr_np(pthread_self(), &attributes);
            std::size_t stack = 0;
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
            return threads::current_thread_name() + "|" + kernel_thread_name() + "|" +
                   (stack >= kModelCommandStackSize ? "big" : "small");
        });
    ASSERT_TRUE(answer) << answer.error();
    // The program's own name keeps its full length, while the kernel's stops after 15 characters,
    // at "set-tts-platfor".
    EXPECT_EQ(*answer, "set-tts-platform-selection|set-tts-platfor|big");
}

TEST(ModelCommands, WorkThatThrowsStopsOnlyItsThread) {
    const auto failed = run_model_platform_command<int>(
        "get-model-info",
        []() -> std::expected<int, std::string> { throw std::runtime_error("boom"); });
    // The caller gets a fixed text; "boom" does not reach it.
    EXPECT_EQ(failed.error(), "Model platform command thread stopped before returning data.");
    const auto next = run_model_platform_command<int>(
        "get-model-info", []() -> std::expected<int, std::string> { return 7; });
    EXPECT_EQ(next.value(), 7) << "the program goes on";
    const auto error =
        run_model_platform_command<int>("get-model-info", []() -> std::expected<int, std::string> {
            return std::unexpected(std::string("as it was"));
        });
    EXPECT_EQ(error.error(), "as it was");
}

TEST(ModelCommands, ListingAndInspectingAnswerFromTheirThreads) {
    testing::ModelHarness harness;
    const auto manager = harness.manager();
    const auto listed = get_available_models(manager);
    ASSERT_TRUE(listed);
    const auto json = model_list_json(*listed);
    ASSERT_EQ(json.size(), builtin_models({}).size()) << "every row of the catalogue";
    for (const auto& entry : json) {
        EXPECT_EQ(entry.size(), 19u);
    }
    // An id that is not found, the empty one included, is a successful answer holding nothing,
    // which becomes JSON null.
    EXPECT_EQ(optional_model_json(get_model_info(manager, "").value()), nullptr);
    EXPECT_EQ(optional_model_json(get_model_info(manager, "nope").value()), nullptr);
    EXPECT_EQ(optional_model_json(get_model_info(manager, "tiny").value())["name"], "Whisper Tiny");

    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<std::string> names(2);
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i) {
        callers.emplace_back([&, i] {
            names[i] = run_model_platform_command<std::string>(
                           "get-available-models",
                           [manager]() -> std::expected<std::string, std::string> {
                               manager->get_available_models();
                               return threads::current_thread_name();
                           })
                           .value_or("failed");
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"get-available-models", "get-available-models"}));
}

}  // namespace
}  // namespace wim_dax::models
