// The recording a dictation wrote to disk while it was made goes only once its entry is in the
// history, or once the run ends on purpose without one; when the application ends first, it
// stays for the next start.

#include <gtest/gtest.h>

#include "actions/pipeline/pipeline_fixture.h"
#include "audio_toolkit/unfinished_recording.h"

namespace wim_dax::actions::pipeline::test {
namespace {

namespace fs = std::filesystem;

struct Exit {
    const char* name;
    stt::testing::Script script;
    std::optional<std::string> cancel_at;
    bool application_ends = false;
    std::size_t rows = 0;
    bool file_stays = false;
};

TEST(DictationRecordingFile, LeavesWithItsEntryOrADeliberateEndAndStaysWhenTheAppEnds) {
    const Exit exits[] = {
        {"stored with its text", {.text = "hello world"}, {}, false, 1, false},
        {"recognition failed, stored without text", {.error = "engine broke"}, {}, false, 1, false},
        {"nothing recognised", {.text = "..."}, {}, false, 0, false},
        {"cancelled by the user", {.text = "hello world"}, "after transcription", false, 0, false},
        {"cancelled because the application ends",
         {.text = "hello world"},
         "after transcription",
         true,
         0,
         true},
    };
    for (const auto& c : exits) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        const auto folder = h.history->recordings_dir() / "unfinished";
        fs::create_directories(folder);
        const auto unfinished = audio_toolkit::UnfinishedRecordings::open(folder);
        auto file = *unfinished->create();
        const std::vector<float> samples(16000, 0.05f);
        file->finish(samples);
        const fs::path path = file->path();
        h.d.recorder->set_recorded(samples, std::move(file));
        ASSERT_TRUE(h.d.recorder->try_start_recording("transcribe"));
        if (c.application_ends)
            unfinished->keep_all();
        h.script(c.script);
        h.cancel_at = c.cancel_at;
        h.run();
        h.d.settle();

        EXPECT_EQ(h.rows().size(), c.rows);
        EXPECT_EQ(fs::exists(path), c.file_stays);
        EXPECT_TRUE(unfinished->wait_until_settled(std::chrono::seconds(5)));
    }
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
