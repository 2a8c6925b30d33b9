// A dictation heard by the built-in Whisper while it is spoken, on OpenAI's real base weights:
// real recordings handed to it as a recorder would, a tenth of a second at a time, with the
// voice gate's run starts where the pieces join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cli/regression/regression_metrics.h"
#include "stt/builtin_whisper.h"
#include "stt/in_process/engine_loader.h"
#include "stt/whisper_dictation.h"
#include "support/build_paths.h"
#include "support/real_whisper.h"
#include "support/wav_peak.h"

namespace wim_dax::stt {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kStep = 1600;  // a tenth of a second
constexpr double kWer = 0.08;

struct Piece {
    fs::path wav;
    std::string words;
};

const Piece kJfk{
    fs::path(WIM_DAX_SOURCE_DIR) / "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav",
    "and so my fellow americans ask not what your country can do for you ask what "
    "you can do for your country"};

Piece reading(const std::string& id, const std::string& words) {
    return {fmt::format("/usr/share/pocketsphinx/test/data/librivox/"
                        "sense_and_sensibility_01_austen_64kb-{}.wav",
                        id),
            words};
}

// The pieces end to end; the run starts where they join, when `pauses`; with `quiet`, a second
// of silence after each piece, where the gate is in a pause.
struct Speech {
    std::vector<float> samples;
    std::vector<std::size_t> run_starts;
    std::vector<std::pair<std::size_t, std::size_t>> quiet;  // [begin, end) of each silence
    std::string words;
};

Speech joined(const std::vector<Piece>& pieces, bool pauses, bool quiet) {
    Speech speech;
    for (const Piece& piece : pieces) {
        if (pauses && !speech.samples.empty()) {
            speech.run_starts.push_back(speech.samples.size());
        }
        const auto samples = test::wav_samples(piece.wav);
        speech.samples.insert(speech.samples.end(), samples.begin(), samples.end());
        if (quiet) {
            const std::size_t begin = speech.samples.size();
            speech.samples.resize(begin + 16000, 0.0f);
            speech.quiet.emplace_back(begin, speech.samples.size());
        }
        speech.words += (speech.words.empty() ? "" : " ") + piece.words;
    }
    return speech;
}

// The recorder as the session reads it: the recording grows by a step at each read until it
// ends; `keeps_it` false: gone once it has ended.
struct Recorder {
    const Speech& speech;
    bool keeps_it = true;
    std::size_t recorded = 0;
    bool ended = false;

    std::optional<audio_toolkit::SpeechRuns> read(std::size_t from) {
        if (ended && !keeps_it) {
            return std::nullopt;
        }
        if (!ended) {
            recorded = std::min(speech.samples.size(), recorded + kStep);
        }
        audio_toolkit::SpeechRuns runs{.total = recorded, .recording = !ended};
        runs.samples.assign(speech.samples.begin() + static_cast<std::ptrdiff_t>(from),
                            speech.samples.begin() + static_cast<std::ptrdiff_t>(recorded));
        for (const std::size_t start : speech.run_starts) {
            if (start <= recorded) {
                runs.run_starts.push_back(start);
            }
        }
        for (const auto& [begin, end] : speech.quiet) {
            if (!ended && recorded > begin && recorded <= end) {
                runs.pause_start = begin;
            }
        }
        return runs;
    }
};

struct Case {
    std::string name;
    bool pauses;
    bool keeps_it;
    std::size_t utterances;  // heard one after the other, at least
    bool quiet = false;
};

// Whether `text` holds every word of `words`, as near as the recordings' tests need.
bool hears(const std::string& words, const std::string& text) {
    return cli::regression::word_error_rate(words, text) <= kWer;
}

class WhisperDictationTest : public ::testing::TestWithParam<Case> {};

TEST_P(WhisperDictationTest, IsHeardWholeAndShownAsItIsSpoken) {
    const auto model = test::real_whisper_model("base", "f16");
    ASSERT_TRUE(model) << model.error();
    BuiltinWhisper whisper([path = *model] { return std::optional<fs::path>(path); },
                           in_process::engine_loader());
    // About 45 s: longer than a Whisper window.
    const Speech speech =
        joined({kJfk,
                reading("0870",
                        "and mister john dashwood had then leisure to consider how much there "
                        "might be prudently in his power to do for them"),
                reading("0890",
                        "unless to be rather cold hearted and rather selfish is to be ill "
                        "disposed"),
                reading("0920",
                        "had he married a more a amiable woman he might have been made still "
                        "more respectable than he was"),
                kJfk},
               GetParam().pauses, GetParam().quiet);
    Recorder recorder{.speech = speech, .keeps_it = GetParam().keeps_it};
    std::mutex shown_mutex;  // shown by the worker thread
    std::vector<std::string> shown;
    BuiltinUtterances hearer(whisper, "en-US", false);
    WhisperDictation dictation(
        hearer, [&](std::size_t from) { return recorder.read(from); },
        [&](const std::string& text) {
            std::lock_guard lock(shown_mutex);
            shown.push_back(text);
        });
    while (recorder.recorded < speech.samples.size()) {
        ASSERT_TRUE(dictation.follow());
    }
    const auto shown_now = [&] {
        std::lock_guard lock(shown_mutex);
        return shown;
    };
    if (GetParam().quiet) {
        // The speaker has stopped: what was said is heard in the pause, before the release.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (shown_now().empty() || !hears(speech.words, shown_now().back())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "never heard in the pause";
            ASSERT_TRUE(dictation.follow());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const std::size_t shown_at_release = shown_now().size();
    recorder.ended = true;
    const auto heard = dictation.finish(speech.samples);
    ASSERT_TRUE(heard) << heard.error();
    std::cout << GetParam().name << ": " << heard->text << "\n";
    EXPECT_TRUE(hears(speech.words, heard->text)) << heard->text;
    // Timed from the recording's start, in its order, each piece of text where it was heard.
    ASSERT_FALSE(heard->segments.empty());
    // An utterance's first letter may be raised where it is joined.
    const auto lower = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string text = lower(heard->text);
    std::uint64_t last_start = 0;
    std::size_t found_at = 0;
    for (const auto& segment : heard->segments) {
        EXPECT_GE(segment.start_ms, last_start) << segment.text;
        EXPECT_LE(segment.end_ms, speech.samples.size() / 16 + 1000) << segment.text;
        last_start = segment.start_ms;
        found_at = text.find(lower(segment.text), found_at);
        ASSERT_NE(found_at, std::string::npos) << segment.text << " in " << heard->text;
    }
    EXPECT_GE(heard->segments.back().end_ms, speech.samples.size() / 16 - 8000)
        << "the last segment is timed near the recording's end";
    std::lock_guard lock(shown_mutex);
    EXPECT_GE(shown.size(), GetParam().utterances) << "heard utterance by utterance";
    if (GetParam().quiet) {
        EXPECT_EQ(shown.size(), shown_at_release) << "nothing is left to hear after the release";
    }
    for (std::size_t i = 1; i < shown.size() && !GetParam().quiet; ++i) {
        EXPECT_TRUE(shown[i].starts_with(shown[i - 1])) << "each text shown grows the last";
    }
    if (GetParam().keeps_it) {
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), heard->text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, WhisperDictationTest,
    ::testing::Values(
        // Cut where each new run starts, once an utterance holds a few seconds.
        Case{"PausesBetweenThePieces", true, true, 3},
        // One run past a window: cut after the window's last whole segment.
        Case{"OneRunLongerThanAWindow", false, true, 1},
        // The recorder let the recording go: the handed-out samples are heard anew.
        Case{"TheRecordingGoneAtTheEnd", true, false, 2},
        // A second of quiet after each piece: the pending utterance is heard in each pause the
        // worker is free for, and the hearing in the last pause is the text.
        Case{"HeardInThePausesBeforeTheRelease", true, true, 3, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wim_dax::stt
