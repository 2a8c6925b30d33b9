// The first hold after login: the program is not running, the desktop's binding starts it with
// its dictation command, and the person speaks at once, while the program still sets itself up.
// What was said from the press on is the dictation, with the built-in recogniser on Whisper.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "placed_whisper.h"
#include "support/gtk_entry_window.h"
#include "support/microphone_playback.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;

// jfk.wav's silence before "And".
constexpr std::chrono::milliseconds kLeadingSilence{300};

// The words, lower case and without punctuation.
std::vector<std::string> words_of(const std::string& text) {
    std::string plain;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        plain += std::isalnum(byte) || c == '\'' ? static_cast<char>(std::tolower(byte)) : ' ';
    }
    std::istringstream in(plain);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The command the binding runs on the press and the one it runs on the release.
struct Binding {
    const char* name;
    const char* press;
    const char* release;
};

void PrintTo(const Binding& binding, std::ostream* out) {
    *out << binding.press << " then " << binding.release;
}

// When the launch's microphone heard its first audio, on the monotonic clock the test shares.
std::optional<std::chrono::milliseconds> first_audio_at(const std::string& output) {
    static const std::regex line(
        R"(heard its first audio \d+ ms after it was opened \(monotonic clock (\d+) ms\))");
    std::smatch match;
    if (!std::regex_search(output, match, line))
        return std::nullopt;
    return std::chrono::milliseconds(std::stoll(match[1]));
}

std::chrono::milliseconds monotonic_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

class FirstHoldAfterLogin : public test::DictationDesktopTest,
                            public ::testing::WithParamInterface<Binding> {
protected:
    FirstHoldAfterLogin() { home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER"); }
};

TEST_P(FirstHoldAfterLogin, KeepsTheWordsSaidWhileTheProgramStarts) {
    test::GtkEntryWindow entry;
    ASSERT_TRUE(entry.ready()) << entry.output();
    test::write_settings_store(data_dir(), [](nlohmann::json& s) {
        s["start_hidden"] = true;
        s["audio_feedback"] = false;
        s["clipboard_handling"] = "copy_to_clipboard";
    });
    app_ = std::make_unique<test::BackgroundProcess>(
        std::vector<std::string>{WIM_DAX_BINARY, GetParam().press});
    // The person starts speaking half a second after the press, whatever the program is doing.
    std::this_thread::sleep_for(500ms);
    const auto speech_began = monotonic_now();
    const auto played = test::run_process(test::microphone_playback(test::jfk_recording()));
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail, captured
    // The release reaches the running program, not a second start.
    ASSERT_TRUE(app_->wait_for_output("Recording started in", 120s)) << app_->output();
    test::BackgroundProcess release({WIM_DAX_BINARY, GetParam().release});
    EXPECT_EQ(release.wait(test::kQuitWait), 0) << release.output();
    ASSERT_TRUE(app_->wait_for_output("Saved transcription to history (id=1)", 120s))
        << app_->output();
    const auto rows = test::history_rows(data_dir() / "history.db");
    ASSERT_EQ(rows.size(), 1u);
    const std::string output = app_->output();
    // The test microphone is silent until the recording plays: a program that took the
    // microphone over before it heard anything was ready before the speech began.
    const auto heard_from = first_audio_at(output);
    const bool ready_first =
        output.find("Took over the microphone opened at launch (0 samples heard so far)") !=
        std::string::npos;
    ASSERT_TRUE(heard_from || ready_first) << output;
    const auto words = words_of(rows.front().transcription_text);
    const auto sentence = words_of(test::kJfkSentence);
    // A machine too busy to start the program and open the microphone within the recording's
    // leading silence cannot hear what came before; what it heard must still be the sentence's
    // own end, neither garbled nor invented.
    const auto late = heard_from ? *heard_from - speech_began : 0ms;
    if (heard_from) {
        std::cout << "The microphone heard its first audio " << late.count()
                  << " ms after the speech began\n";
    }
    if (late <= kLeadingSilence) {
        EXPECT_EQ(words, sentence) << rows.front().transcription_text << "\n" << output;
    } else {
        ASSERT_FALSE(words.empty()) << output;
        ASSERT_LE(words.size(), sentence.size()) << rows.front().transcription_text;
        EXPECT_TRUE(std::equal(words.begin(), words.end(), sentence.end() - words.size()))
            << rows.front().transcription_text << "\n"
            << output;
    }
    const auto taken = output.find("Took over the microphone opened at launch");
    ASSERT_NE(taken, std::string::npos) << output;
    std::cout << output.substr(taken, output.find('\n', taken) - taken) << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, FirstHoldAfterLogin,
    ::testing::Values(Binding{"StartAndStop", "--start-transcription", "--stop-transcription"},
                      Binding{"Toggle", "--toggle-transcription", "--toggle-transcription"}),
    [](const ::testing::TestParamInfo<Binding>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::app
