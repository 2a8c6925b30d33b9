// A long recording transcribed from the File Transcription page as a new user does it: Pick File,
// the path typed in the GTK file chooser (Ctrl+L, the path, Enter), then clicks in the pages while
// it runs (Settings and back, the push-to-talk cards of Shortcuts flipped). The page's transcript,
// copied with its Copy button, begins with the first reading and ends with the last, and the
// program is still up, its local API answering, with no GTK critical in its log.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "pages/desktop_pages.h"
#include "pages/page_steps.h"
#include "support/fixture_cache.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/session_bus.h"

namespace wim_dax::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kData = "/usr/share/pocketsphinx/test/data/";

// The readings of pocketsphinx-testdata: 0870 opens the recording and 0920 ends it, each once;
// the other readings and the five card calls fill the ten minutes between them.
const std::string kFirst = kData + "librivox/sense_and_sensibility_01_austen_64kb-0870.wav";
const std::string kLast = kData + "librivox/sense_and_sensibility_01_austen_64kb-0920.wav";
const std::vector<std::string> kBetween = {
    kData + "librivox/sense_and_sensibility_01_austen_64kb-0880.wav",
    kData + "librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
    kData + "librivox/sense_and_sensibility_01_austen_64kb-0930.wav",
    kData + "cards/001.wav",
    kData + "cards/002.wav",
    kData + "cards/003.wav",
    kData + "cards/004.wav",
    kData + "cards/005.wav"};
constexpr int kRounds = 22;        // of kBetween, 27.6 s each with its pauses: 10 min 22 s in all
constexpr int kWordsBetween = 51;  // spoken in one round of kBetween
constexpr const char* kPause = "0.8";

// The readings one after another with a short pause after each, as an MP3 (the chooser's own
// filter offers it, and the program decodes it with FFmpeg). Dithered repeatably (sox -R), so that
// every machine makes the same recording: this one's dither is one under which Whisper once closed
// the last window with a segment that took in the last reading unheard.
fs::path long_recording() {
    return cached_fixture("long-reading", fmt::format("readings-{}-{}-repeatable", kRounds, kPause),
                          ".mp3", [](const fs::path& out) {
                              const fs::path pause = out.string() + ".pause.wav";
                              const fs::path wav = out.string() + ".wav";
                              run_or_throw({"sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16",
                                            pause.string(), "trim", "0", kPause});
                              std::vector<std::string> sox{"sox", "-R", kFirst, pause.string()};
                              for (int round = 0; round < kRounds; ++round) {
                                  for (const auto& reading : kBetween) {
                                      sox.insert(sox.end(), {reading, pause.string()});
                                  }
                              }
                              sox.insert(sox.end(), {kLast, wav.string()});
                              run_or_throw(sox);
                              run_or_throw({"ffmpeg", "-nostdin", "-loglevel", "error", "-i",
                                            wav.string(), "-f", "mp3", out.string()});
                              fs::remove(pause);
                              fs::remove(wav);
                          });
}

// What the clipboard holds as text; empty while it holds none (xclip's complaint goes to stderr).
std::string clipboard_text() {
    const auto read =
        run_process_split({"timeout", "10", "xclip", "-o", "-selection", "clipboard"});
    return read.exit_code == 0 ? read.out : std::string();
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        std::string plain;
        for (const char c : word) {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        if (!plain.empty()) {
            words.push_back(plain);
        }
    }
    return words;
}

// Whether one of `wanted` is among `words[from, to)`.
bool heard(const std::vector<std::string>& words, std::size_t from, std::size_t to,
           const std::vector<std::string>& wanted) {
    for (std::size_t at = from; at < std::min(to, words.size()); ++at) {
        if (std::ranges::find(wanted, words[at]) != wanted.end()) {
            return true;
        }
    }
    return false;
}

class LongFileFromThePage : public DesktopPagesX11 {
protected:
    // The built-in recogniser as a new user has it: Whisper Base.
    LongFileFromThePage() {
        home_.set_env("WIM_DAX_LOG", "info,shell=debug,bridge=debug,sonquill::whisper_cpp=debug");
        home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
    }

    // The local API on, its token in an unlocked keyring (the bus is up by now).
    void change_settings(nlohmann::json& settings) override {
        const auto unlocked = unlock_keyring();
        EXPECT_TRUE(unlocked) << unlocked.error();
        settings["selected_model"] = "apple-speech-analyzer";
        settings["selected_language"] = "en-US";
        settings["http_api_enabled"] = true;
        settings["http_api_port"] = port_;
    }

    bool transcribed() const { return app_->occurrences(kAnswered) > 0; }

    // Settings → Shortcuts, a push-to-talk card clicked until it is stored, then back to File
    // Transcription.
    void round_of_clicks(bool held) {
        ASSERT_NO_FATAL_FAILURE(reach("Settings", "Shortcuts"));
        ASSERT_NO_FATAL_FAILURE(reach("Shortcuts", "Toggle"));
        const auto card = wait_for_word(window_, held ? "Push-to-talk" : "Toggle", 45s);
        ASSERT_FALSE(card.empty()) << "no push-to-talk cards; the window reads: " << last_read();
        const bool stored = act_until_taken(
            [&] { click(card.front().centre_x(), card.front().centre_y()); },
            [&] { return stored_setting(data_dir(), "/push_to_talk", held, 5s) == held; });
        ASSERT_TRUE(stored) << "push_to_talk never became " << held << "\n" << app_->output();
        // Settings has a sidebar of its own: the Dictate tab over the page leads back.
        const bool left = act_until_taken(
            [&] {
                auto tab = wait_for_word(window_, "Dictate", 45s);
                std::erase_if(tab, [](const WordBox& box) { return box.top > 80; });
                ASSERT_FALSE(tab.empty()) << "no Dictate tab; the window reads: " << last_read();
                click(tab.front().centre_x(), tab.front().centre_y());
            },
            [&] { return !wait_for_word(window_, "Transcription", 45s).empty(); });
        ASSERT_TRUE(left) << "Settings never gave way to Dictate; the window reads: "
                          << last_read();
        ASSERT_NO_FATAL_FAILURE(reach("Transcription", "Drop"));
    }

    static constexpr std::string_view kAnswered =
        "Command transcribe_file from window 'main' answered";
    std::uint16_t port_ = free_loopback_ports(1).front();
};

TEST_F(LongFileFromThePage, IsTranscribedWholeWhileThePagesAreClicked) {
    const fs::path recording = long_recording();
    ASSERT_NO_FATAL_FAILURE(reach("Transcription", "Pick"));
    const bool opened = act_until_taken(
        [&] {
            const auto pick = wait_for_word(window_, "Pick", 45s);
            ASSERT_FALSE(pick.empty()) << "no Pick File on screen, which reads: " << last_read();
            click(pick.front().centre_x(), pick.front().centre_y());
        },
        [&] { return !active_window_other_than(window_, 5s).empty(); });
    ASSERT_TRUE(opened) << "no file chooser\n" << app_->output();
    // The chooser opens on its recent files, where a typed path is not taken: Alt+Home first.
    xdotool({"key", "alt+Home"});
    xdotool({"key", "ctrl+l"});
    xdotool({"type", "--delay", "5", recording.string()});
    // Enter while the chooser still reads the folder of the path only goes there; the next one
    // opens the file, which the page's call to the dialog answers.
    const bool chosen = act_until_taken(
        [&] {
            xdotool({"key", "Return"});
        },
        [&] {
            return app_->wait_for_output("plugin:dialog|open from window 'main' answered", 10s);
        });
    ASSERT_TRUE(chosen) << "the chooser stays open\n" << app_->output();
    // GTK's chooser itself may complain of keys that reach its location entry's completion
    // before it is realised (seen once at load 50, right after the first Enter); what is
    // checked is the long run and the clicks after it.
    const std::size_t chooser_closed_at = app_->output().size();
    if (const auto at = app_->output().find("CRITICAL"); at != std::string::npos)
        std::cout << "While the chooser was typed into: "
                  << app_->output().substr(at, app_->output().find('\n', at) - at) << "\n";
    ASSERT_FALSE(wait_for_word(window_, "Transcribing", 60s).empty())
        << "the run did not start; the window reads: " << last_read() << "\n"
        << app_->output();

    // Rounds of clicks until the run ends, within a hang guard: the run took 168 s on a quiet
    // machine and 824 s at load 80 to 140 on 15 cores.
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + 50min;
    int rounds = 0;
    do {
        SCOPED_TRACE(rounds);
        ASSERT_NO_FATAL_FAILURE(round_of_clicks(rounds % 2 == 0));
        ++rounds;
    } while (!transcribed() && std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(transcribed()) << "the run never ended\n" << app_->output();
    ASSERT_NE(app_->output().find(std::string(kAnswered) + " ok"), std::string::npos)
        << app_->output();
    std::cout << rounds << " rounds of clicks during the run of "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  started)
                     .count()
              << " s\n";

    const bool copied = act_until_taken(
        [&] {
            const auto copy = wait_for_word(window_, "Copy", 45s);
            ASSERT_FALSE(copy.empty()) << "no Copy on screen, which reads: " << last_read();
            click(copy.front().centre_x(), copy.front().centre_y());
        },
        [&] { return !clipboard_text().empty(); });
    ASSERT_TRUE(copied) << app_->output();
    const auto text = clipboard_text();
    const auto words = words_of(text);
    std::cout << words.size() << " words in the transcript\n";
    // The start and the end are heard, and not much is missing between them.
    EXPECT_TRUE(heard(words, 0, 30, {"leisure", "consider", "prudently"})) << text;
    EXPECT_TRUE(heard(words, words.size() - std::min<std::size_t>(words.size(), 30), words.size(),
                      {"respectable", "married", "woman"}))
        << text << "\nLOG\n"
        << app_->output();
    EXPECT_GE(words.size(), kRounds * kWordsBetween / 2) << text;

    httplib::Client api("127.0.0.1", port_);
    const auto health = api.Get("/v1/health");
    ASSERT_TRUE(health) << "the local API does not answer\n" << app_->output();
    EXPECT_EQ(health->status, 200) << health->body;
    EXPECT_FALSE(app_->wait(0ms).has_value()) << app_->output();
    EXPECT_EQ(app_->output().find("CRITICAL", chooser_closed_at), std::string::npos)
        << app_->output();
}

}  // namespace
}  // namespace wim_dax::test
