/*
 * Runs the plainest dictation from end to end: the scripted words are typed unchanged, stored in
 * one history row with a 1,000 ms duration and a pending field snapshot, and reported finished
 * once.
 */
#include <gtest/gtest.h>

#include "actions/pipeline/pipeline_fixture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

TEST(DictationPipeline, ScriptedDictationIsTypedAndStored) {
    PipelineHarness h;
    h.say("hello world");
    h.dictate();
    EXPECT_EQ(h.keys(), (std::vector<std::string>{"type hello world"}));
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, "hello world");
    EXPECT_EQ(rows[0].pasted_text, "hello world");
    EXPECT_EQ(rows[0].duration_ms, 1000);
    EXPECT_EQ(rows[0].field_snapshot_status, "pending");
    EXPECT_EQ(h.coordinator->finished, 1);
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
