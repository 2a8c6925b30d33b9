// The model slot the application uses while no recognition engine is wired in.
#include "models/transcription_control.h"

#include <gtest/gtest.h>

#include "model_harness.h"

namespace wim_dax::models {
namespace {

TEST(ModelSlotTranscription, HoldsCatalogueModelsAndAnnouncesEachChange) {
    testing::ModelHarness harness;
    const auto manager = harness.manager();
    test::EventRecorder events;
    ModelSlotTranscription slot(manager, events);

    // A failed load must leave the slot empty, yet it is still announced, with a start and a
    // failure.
    EXPECT_EQ(slot.load_model("nope").error(), "Model not found: nope");
    EXPECT_EQ(slot.get_current_model(), std::nullopt);
    ASSERT_TRUE(slot.load_model("base"));
    EXPECT_EQ(slot.get_current_model(), "base");
    ASSERT_TRUE(slot.unload_model());
    EXPECT_EQ(slot.get_current_model(), std::nullopt);

    std::vector<std::string> kinds;
    for (const auto& payload : events.payloads("model-state-changed")) {
        kinds.push_back(payload["event_type"]);
    }
    // Two events for the failed load, two for the good one and one for the unload make five, in
    // call order.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"loading_started", "loading_failed", "loading_started",
                                        "loading_completed", "unloaded"}));
    // Index 1 is the failure and index 3 the completed load, which carries the display name
    // "Whisper Base" where the caller passed the id "base".
    EXPECT_EQ(events.payloads("model-state-changed").at(1)["error"], "Model not found: nope");
    EXPECT_EQ(events.payloads("model-state-changed").at(3)["model_name"], "Whisper Base");
}

}  // namespace
}  // namespace wim_dax::models
