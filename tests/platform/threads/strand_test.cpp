/*
 * Checks a strand, which runs posted steps one after another on a single thread bearing the given
 * name. Steps still queued at destruction are run first, and a step that throws does not keep
 * later ones from running. Destruction from within a step must also work. The tests wait on a
 * promise set by the last step, or on the destructor itself, before they read results.
 */
#include "platform/threads/strand.h"

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::threads {
namespace {

TEST(Strands, RunTheirStepsInOrderOnOneNamedThread) {
    auto strand = Strand::start("meeting-control");
    ASSERT_TRUE(strand);
    std::vector<int> order;
    std::vector<std::string> names;
    std::promise<void> done;
    for (int i = 0; i < 100; ++i) {
        // The index is copied because the loop moves on before the step runs; the vectors are
        // shared by reference and need no lock, as one thread fills them.
        ASSERT_TRUE((*strand)->post([&, i] {
            order.push_back(i);
            names.push_back(current_thread_name());
        }));
    }
    (*strand)->post([&] { done.set_value(); });
    // The promise is set by the step posted last, so all hundred steps have finished before the
    // vectors are read.
    done.get_future().wait();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(names[i], "meeting-control");
    }
}

TEST(Strands, FinishWhatIsQueuedWhenDestroyedAndSurviveAThrowingStep) {
    std::atomic<int> ran{0};
    {
        auto strand = Strand::start("worker");
        ASSERT_TRUE(strand);
        (*strand)->post([] { throw std::runtime_error("boom"); });
        for (int i = 0; i < 10; ++i) {
            (*strand)->post([&] { ++ran; });
        }
    }
    // The scope's end waited for the queue, so all ten are counted despite the throw before them.
    EXPECT_EQ(ran.load(), 10);
}

// A step that drops the last owner of its own strand must not wait for itself.
TEST(Strands, MayBeDestroyedByOneOfTheirOwnSteps) {
    auto strand = Strand::start("self-owned");
    ASSERT_TRUE(strand);
    // A shared pointer around the unique one lets the step be copied, which a captured unique_ptr
    // would forbid.
    auto owner = std::make_shared<std::unique_ptr<Strand>>(std::move(*strand));
    std::promise<void> destroyed;
    // Posting goes through this pointer because the owner itself moves into the step.
    Strand* raw = owner->get();
    raw->post([owner = std::move(owner), &destroyed]() mutable {
        owner->reset();
        destroyed.set_value();
    });
    destroyed.get_future().wait();
}

}  // namespace
}  // namespace wim_dax::threads
