/*
 * Checks that model uses are counted per key, first with direct register and release calls and
 * then with guards that give their use back when they go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "models/model_usage.h"

namespace wim_dax::models {
namespace {

TEST(ModelUsage, CountsUsesUntilTheLastRelease) {
    ModelUsageRegistry usage;
    usage.register_model_usage("kokoro");
    usage.register_model_usage("kokoro");
    usage.release_model_usage("kokoro");
    EXPECT_EQ(usage.usage_count("kokoro"), 1u);
    usage.release_model_usage("kokoro");
    // The count is already zero, so this release and the one for a key never registered must
    // change nothing; a wrap below zero would show up here.
    usage.release_model_usage("kokoro");
    usage.release_model_usage("other");
    EXPECT_EQ(usage.usage_count("kokoro"), 0u);
    usage.register_model_usage("kokoro");
    EXPECT_EQ(usage.usage_count("kokoro"), 1u) << "a released key starts again from zero";
}

TEST(SpeechResolution, UsageGuardsCountTrimmedIdsUntilTheLastIsDropped) {
    auto registry = std::make_shared<ModelUsageRegistry>();
    {
        auto first = register_model_usage(registry, " kokoro-82m ");
        {
            auto second = register_model_usage(registry, "kokoro-82m");
            EXPECT_EQ(registry->usage_count("kokoro-82m"), 2u);
        }
        EXPECT_EQ(registry->usage_count("kokoro-82m"), 1u);
        // Moving hands over the single use: the count stays 1, and the emptied guard must not
        // release it again when the scope ends.
        auto moved = std::move(first);
        EXPECT_EQ(registry->usage_count("kokoro-82m"), 1u);
    }
    EXPECT_EQ(registry->usage_count("kokoro-82m"), 0u);
    // A blank id yields a guard that holds no id and counts nothing.
    const auto blank = register_model_usage(registry, "  ");
    EXPECT_EQ(blank.model_id(), std::nullopt);
    EXPECT_EQ(registry->usage_count("  "), 0u);
    EXPECT_EQ(registry->usage_count(""), 0u);
}

}  // namespace
}  // namespace wim_dax::models
