// The aligner script on real speech, and the manifest it is given.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"
#include "tts/reader_audio/reader_word_alignment.h"
#include "tts/reader_audio/reader_word_timings.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The recording holds known words after half a second of silence, so order, spacing and lead-in
// can be checked without exact times, which would vary with the voice and the aligner.
TEST(ReaderWordAlignment, TheScriptTimesEachWordOfARecordingInOrder) {
    test::TempHome home;
    const auto wav = home.root() / "unit.wav";
    // The words file goes to a path derived from the recording's own path, so a copy in the temp
    // home keeps the output out of the fixture's folder.
    fs::copy_file(
        test::speech_file("one two three four", {.sample_rate = 24000, .pad_before_seconds = 0.5}),
        wav);
    const auto manifest = home.root() / "manifest.json";
    test::write_file(manifest, reader_alignment_manifest({{wav, "one two three four"}}, "en"));
    const auto finished = run_reader_aligner("/usr/bin/python3", READER_ALIGN_SCRIPT, manifest,
                                             std::chrono::seconds(60));
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(finished->status.text(), "exit status: 0") << finished->error_text;
    // The manifest is used up by the run: it must be gone once the call returns.
    EXPECT_FALSE(fs::exists(manifest));

    const auto records = json::parse(test::read_file(reader_word_file_path(wav)));
    ASSERT_EQ(records.size(), 4u) << records.dump();
    const auto duration = reader_unit_duration_ms(wav);
    std::uint32_t previous = 0;
    for (const auto& record : records) {
        const auto start = record["start_ms"].get<std::uint32_t>();
        const auto end = record["end_ms"].get<std::uint32_t>();
        // Comparing with the previous word's end, not its start, also rules out overlap. Equal
        // values pass, so two words may touch.
        EXPECT_LE(previous, start) << records.dump();
        EXPECT_LE(start, end) << records.dump();
        previous = end;
    }
    // The first word cannot sound before 500 ms, so 300 leaves the aligner 200 ms of error while
    // still catching timings that ignore the silence.
    EXPECT_GT(records[0]["start_ms"].get<std::uint32_t>(), 300u) << records.dump();
    EXPECT_LE(records[3]["end_ms"].get<std::uint32_t>(), duration) << records.dump();
    // The timings read back as aligned for the unit.
    EXPECT_TRUE(reader_word_timings(wav, "one two three four", duration).aligned);
}

TEST(ReaderWordAlignment, AMissingRecordingFailsWithASentence) {
    test::TempHome home;
    const auto manifest = home.root() / "manifest.json";
    // The manifest itself is well formed and names a recording that was never created, so the
    // failure comes from reading the audio. It also covers a manifest with no language.
    test::write_file(manifest,
                     reader_alignment_manifest({{home.root() / "gone.wav", "one"}}, std::nullopt));
    const auto finished = run_reader_aligner("/usr/bin/python3", READER_ALIGN_SCRIPT, manifest,
                                             std::chrono::seconds(60));
    // A script that ran and failed still gives a value here. Its failure shows in the exit status
    // and the error text, not in the expected's error.
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_NE(finished->status.text(), "exit status: 0");
    EXPECT_EQ(finished->error_text, "Could not read '" + (home.root() / "gone.wav").string() +
                                        "': No such file or directory.");
    // A failed run must not leave a words file that a later read could take for real timings.
    EXPECT_FALSE(fs::exists(home.root() / "gone.words.json"));
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
