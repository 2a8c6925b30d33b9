// The system speech rows over recorded human speech: the cards readings of the pocketsphinx test
// data, turned into 44.1 kHz stereo so that the run's own down-mix and resampler feed the
// recogniser.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <regex>

#include "harness_fixture.h"
#include "support/process.h"

namespace wim_dax::cli::regression {
namespace {

namespace fs = std::filesystem;
using regression_test::HarnessTest;

const fs::path kCards = "/usr/share/pocketsphinx/test/data/cards";

class RegressionRunRecogniser : public HarnessTest {};

TEST_F(RegressionRunRecogniser, CardsReadingsRunThroughTheSystemSpeechRow) {
    if (!fs::exists(kCards / "cards.transcription")) {
        GTEST_SKIP() << "pocketsphinx-testdata is not installed";
    }
    std::ifstream transcription(kCards / "cards.transcription");
    const std::regex line(R"(<s>\s*(.*?)\s*</s>\s*\((\w+)\))");
    std::vector<nlohmann::json> entries;
    for (std::string text; std::getline(transcription, text);) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) {
            continue;
        }
        const fs::path wav = data_ / (m[2].str() + "-44k-stereo.wav");
        const auto sox =
            ::wim_dax::test::run_process({"sox", (kCards / (m[2].str() + ".wav")).string(), "-r",
                                          "44100", "-c", "2", "-b", "16", wav.string()});
        ASSERT_EQ(sox.exit_code, 0) << sox.output;
        const auto seconds = ::wim_dax::test::run_process({"soxi", "-D", wav.string()}).output;
        entries.push_back(regression_test::manifest_entry(m[2].str(), wav.string(), m[1].str(),
                                                          std::stod(seconds)));
    }
    ASSERT_EQ(entries.size(), 5u);
    write_manifest(entries);
    args_.regression_model_id = "apple-speech-analyzer";
    args_.regression_skip_post_process = true;
    ASSERT_TRUE(run()) << console_.str();

    const auto r = report();
    for (const auto& e : r["entries"]) {
        EXPECT_TRUE(e["error"].is_null()) << e["id"] << ": " << e["error"];
        EXPECT_TRUE(e["stt_latency_ms"].is_number_unsigned()) << e["id"];
        EXPECT_TRUE(e["stt_real_time_factor"].is_number()) << e["id"];
        std::cout << e["id"].get<std::string>() << ": " << e["raw_transcription"] << " / "
                  << e["expected_text"] << " WER " << e["raw_wer"] << " RTF "
                  << e["stt_real_time_factor"] << "\n";
    }
    const auto& s = r["summary"];
    EXPECT_EQ(s["processed_entries"], 5);
    // The recogniser mishears some of these readings (average WER about 0.4 here); audio
    // spoiled on the way in gives nonsense, far above this.
    EXPECT_LT(s["average_raw_wer"].get<float>(), 0.75f) << "the recogniser hears the cards";
    std::cout << "average WER " << s["average_raw_wer"] << ", RTF p50 " << s["stt_rtf_p50"]
              << ", p95 " << s["stt_rtf_p95"] << "\n";
}

}  // namespace
}  // namespace wim_dax::cli::regression
