// The Reader audio commands in the real wim_dax binary, called as the Reader page calls them,
// with the system voice (espeak-ng), the shipped aligner and the system's ffmpeg.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/process.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ReaderAudioBinary = app::test_bridge::RunningAppSession;

// Drives the Reader audio commands through the running application in one long scenario: render
// one unit, query the cache, prepare two units, ask for the first again, export a WAV and an
// audiobook, then send two bad requests. The order matters, because the cache counts depend on
// what the earlier steps left behind for document 3f2a. The helper below asks soxi for one
// property of a file and strips the trailing newlines, so the answer compares as plain text.
std::string soxi(const std::string& flag, const fs::path& file) {
    auto printed = test::run_process({"soxi", flag, file.string()}).output;
    while (!printed.empty() && printed.back() == '\n') {
        printed.pop_back();
    }
    return printed;
}

TEST_F(ReaderAudioBinary, SpeaksPreparesAndExportsADocument) {
    start();
    const json unit{{"id", "p1"}, {"text", "Hello there, reader."}};
    const json units = json::array({unit, {{"id", "p2"}, {"text", "A second part."}}});

    const json synthesized =
        invoke(1, "synthesize_reader_audio_unit", {{"documentId", "3f2a"}, {"unit", unit}});
    ASSERT_EQ(synthesized["status"], "ok") << synthesized.dump() << app_->output();
    const auto& render = synthesized["data"];
    // The cache starts empty, so this is a real render. Its word timings are not aligned yet; the
    // same request answers aligned once the prepare command has run.
    EXPECT_EQ(render["cache_hit"], false);
    EXPECT_EQ(render["aligned"], false);
    EXPECT_EQ(render["words"].size(), 3u);
    const fs::path wav = render["path"].get<std::string>();
    EXPECT_EQ(wav.parent_path(), home_.data_dir() / "com.tavrolin.wimdax/reader/audio-cache/3f2a");
    EXPECT_EQ(soxi("-r", wav), "24000");
    EXPECT_EQ(soxi("-c", wav), "1");

    const json status =
        invoke(2, "get_reader_audio_cache_status", {{"documentId", "3f2a"}, {"units", units}});
    ASSERT_EQ(status["status"], "ok") << status.dump();
    // Only p1 has been rendered so far, so the two units split into one ready and one missing.
    EXPECT_EQ(status["data"]["total_count"], 2);
    EXPECT_EQ(status["data"]["ready_count"], 1);
    EXPECT_EQ(status["data"]["missing_count"], 1);

    const json prepared = invoke(3, "prepare_reader_audio_cache",
                                 {{"documentId", "3f2a"}, {"units", units}, {"language", "auto"}});
    ASSERT_EQ(prepared["status"], "ok") << prepared.dump() << app_->output();
    // Preparing speaks only p2 and reuses p1. The reuse also shows that the language "auto" leads
    // to the same cache entry as the earlier request, which named no language.
    EXPECT_EQ(prepared["data"]["reused_count"], 1);
    EXPECT_EQ(prepared["data"]["generated_count"], 1);
    const json again =
        invoke(4, "synthesize_reader_audio_unit", {{"documentId", "3f2a"}, {"unit", unit}});
    ASSERT_EQ(again["status"], "ok") << again.dump();
    EXPECT_EQ(again["data"]["cache_hit"], true);
    EXPECT_EQ(again["data"]["aligned"], true) << app_->output();

    const fs::path plain = home_.root() / "out" / "reading.wav";
    // The exported unit carries only text, with no id and no document, and a rate of 3.0 must be
    // accepted rather than refused.
    const json exported = invoke(5, "export_reader_audio",
                                 {{"units", json::array({{{"text", "Hello there."}}})},
                                  {"outputPath", plain.string()},
                                  {"playbackRate", 3.0}});
    ASSERT_EQ(exported["status"], "ok") << exported.dump() << app_->output();
    EXPECT_EQ(exported["data"]["unit_count"], 1);
    EXPECT_EQ(soxi("-r", plain), "24000");

    const fs::path book = home_.root() / "out" / "book.m4b";
    const json audiobook =
        invoke(6, "export_reader_audiobook",
               {{"documentId", "3f2a"},
                {"chapters", json::array({{{"title", "One"}, {"units", units}}})},
                {"outputPath", book.string()},
                {"format", "m4b"},
                {"title", "Reading"}});
    ASSERT_EQ(audiobook["status"], "ok") << audiobook.dump() << app_->output();
    EXPECT_EQ(audiobook["data"]["chapter_count"], 1);
    EXPECT_EQ(audiobook["data"]["unit_count"], 2);
    EXPECT_TRUE(fs::is_regular_file(book));

    // Both play requests are meant to fail before there is anything to play: the first on the
    // slash in its document id, the second on the absent unit argument.
    const json refused =
        invoke(7, "play_reader_audio_unit", {{"documentId", "3F/2A"}, {"unit", unit}});
    EXPECT_EQ(refused["error"], "Invalid Reader document id.") << refused.dump();
    const json bad = invoke(8, "play_reader_audio_unit", {{"documentId", "3f2a"}});
    EXPECT_EQ(bad["error"],
              "invalid args `unit` for command `play_reader_audio_unit`: command "
              "play_reader_audio_unit missing required key unit")
        << bad.dump();
    // The application must still shut down normally after the refused requests.
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::tts::reader_audio
