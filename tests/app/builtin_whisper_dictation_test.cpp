// Held dictations with the built-in recogniser as a new user meets it after the set-up: a fresh
// home, the default settings, no network for the program, real recordings played into the
// microphone while Ctrl+Alt+Space is held. The built-in recogniser runs on Whisper Base, made
// by the set-up; the words that land in a focused GTK entry must be heard as well as the same
// recording sent to the local API, and come soon after the release, for a minute of speech as
// for eleven seconds. Without its Whisper model and without the hub, pocketsphinx hears the
// dictation and the log says why. The times are goals of the optimised build, which
// scripts/bench-builtin.sh drives; the sanitised build prints them and waits only as a hang guard.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "local_api_fixture.h"
#include "speech_asset_resources.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Seconds = std::chrono::duration<double>;

namespace fs = std::filesystem;

constexpr const char* kLibrivox = "/usr/share/pocketsphinx/test/data/librivox/";
// How much worse a reading may be heard than its file, and jfk.wav in every play.
constexpr double kWerAboveFile = 0.03;
constexpr double kJfkWer = 0.05;
constexpr int kJfkDictations = 10;
constexpr int kReadingDictations = 3;
// The time from release to text on an idle machine of four cores. Only the last utterance is
// left after the release, and each decode costs one Whisper window whatever its length, so on a
// busy machine the limit is the time it takes there for the whole of jfk.wav (one window) and
// the paste, whichever is longer.
constexpr double kJfkReleaseGoal = 0.8;
constexpr double kMinuteReleaseGoal = 1.5;
constexpr double kOneWindowShare = 1.3;
constexpr int kTimedCores = 4;
constexpr double kMinuteWer = 0.08;
// What the dictations may add to the optimised program's peak memory after its start.
constexpr double kDictationMemoryMib = 300;

struct Recording {
    std::string name;
    std::string wav;
    std::string text;
};

const std::vector<Recording>& recordings() {
    static const std::vector<Recording> all = {
        {"jfk", WIM_DAX_JFK_RECORDING,
         "and so my fellow americans ask not what your country can do for you ask what you can "
         "do for your country"},
        {"austen-0870", std::string(kLibrivox) + "sense_and_sensibility_01_austen_64kb-0870.wav",
         "and mister john dashwood had then leisure to consider how much there might be "
         "prudently in his power to do for them"},
        {"austen-0890", std::string(kLibrivox) + "sense_and_sensibility_01_austen_64kb-0890.wav",
         "unless to be rather cold hearted and rather selfish is to be ill disposed"},
        {"austen-0920", test::kLongReading,
         "had he married a more a amiable woman he might have been made still more respectable "
         "than he was"},
    };
    return all;
}

std::string reading_text(const std::string& piece) {
    for (const Recording& recording : recordings()) {
        if (recording.name == "austen-" + piece) {
            return recording.text;
        }
    }
    return piece == "0880" ? "he was not an ill disposed young man"
                           : "he might even have been made amiable himself";
}

// About a minute of speech: jfk.wav and the book readings, end to end, with its words.
Recording minute_of_speech(const fs::path& dir) {
    Recording minute{"minute", (dir / "minute.wav").string(), ""};
    std::vector<std::string> command{"sox"};
    for (const std::string piece :
         {"jfk", "0870", "0880", "0890", "0920", "0930", "jfk", "0870", "0920"}) {
        const bool jfk = piece == "jfk";
        command.push_back(
            jfk ? std::string(WIM_DAX_JFK_RECORDING)
                : fmt::format("{}sense_and_sensibility_01_austen_64kb-{}.wav", kLibrivox, piece));
        const std::string words = jfk ? recordings().front().text : reading_text(piece);
        minute.text += (minute.text.empty() ? "" : " ") + words;
    }
    for (const std::string option : {"-r", "16000", "-c", "1", "-b", "16"}) {
        command.push_back(option);
    }
    command.push_back(minute.wav);
    const auto joined = test::run_process(command);
    EXPECT_EQ(joined.exit_code, 0) << joined.output;
    return minute;
}

fs::path shared_asset() {
    return fs::path(WIM_DAX_SOURCE_DIR) / "resources" / "models" / "speech" / "ggml-base.bin";
}

// The program's peak resident memory so far, in MiB.
double peak_memory_mib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The sanitizers of the test build double the program's memory: its figure is the user's only
// in the optimised build.
class BuiltinWhisperDictation : public test::DictationDesktopTest {
protected:
    BuiltinWhisperDictation() { home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER"); }

    struct FileFigures {
        double wer = 0;
        double seconds = 0;  // from the request to the answer
    };

    // Each recording sent to the local API of a headless start. That start has no session bus,
    // so its API token stays out of a keyring this desktop lacks.
    std::map<std::string, FileFigures> file_figures(const std::vector<Recording>& all) {
        const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        const auto port = test::free_loopback_ports(1).front();
        test::write_settings_store(data_dir(), [&](Json& s) {
            test::offline_dictation(s);
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
        });
        std::map<std::string, FileFigures> figures;
        {
            test::BackgroundProcess headless({binary_, "--headless"});
            EXPECT_TRUE(headless.wait_for_output("http_api: listening on", 60s))
                << headless.output();
            test::LocalApi api(port);
            for (const Recording& recording : all) {
                const auto asked = std::chrono::steady_clock::now();
                const auto [status, body] = api.transcribe(test::read_file(recording.wav));
                const Seconds took = std::chrono::steady_clock::now() - asked;
                EXPECT_EQ(status, 200) << body;
                const auto text = status == 200 ? Json::parse(body)["text"].get<std::string>() : "";
                figures[recording.name] = {cli::regression::word_error_rate(recording.text, text),
                                           took.count()};
            }
            headless.send_signal(SIGTERM);
            EXPECT_EQ(headless.wait(test::kQuitWait), 0) << headless.output();
        }
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", bus);
        return figures;
    }

    // No network for the program: every request goes to a proxy that does not answer.
    void without_network() {
        const auto dead = fmt::format("http://127.0.0.1:{}", test::free_loopback_ports(1).front());
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"}) {
            home_.set_env(name, dead);
        }
        home_.set_env("WIM_DAX_HF_BASE_URL", dead);
    }

    // The default settings of a fresh home, but for the start sound, which would play into the
    // test's microphone.
    void launch() {
        launch_app([&](Json& s) {
            for (const char* key : {"selected_model", "selected_language"}) {
                s.erase(key);
            }
            s["audio_enhancement_enabled"] = true;
        });
        ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 60s))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    }

    struct Dictated {
        std::string text;
        double release_to_text = 0;
    };

    // One held dictation into a fresh entry: its text and the seconds from release to paste.
    Dictated dictate(const Recording& recording) {
        test::GtkEntryWindow entry;
        EXPECT_TRUE(entry.ready()) << entry.output();
        const auto released = hold_shortcut_while_playing(recording.wav);
        const bool pasted =
            app_->wait_for_output("Text pasted successfully", test::kLogWait, held_dictations_);
        const Seconds took = std::chrono::steady_clock::now() - released;
        EXPECT_TRUE(pasted) << app_->output();
        EXPECT_TRUE(entry.changed(10s)) << entry.output();
        const auto text = entry.close();
        EXPECT_TRUE(text) << entry.output();
        return {text.value_or(""), took.count()};
    }
};

TEST_F(BuiltinWhisperDictation, IsHeardAsWellAsTheFileAndArrivesSoonAfterTheRelease) {
    ASSERT_TRUE(fs::is_regular_file(shared_asset()))
        << "the set-up did not make the built-in recogniser's Whisper model " << shared_asset();
    without_network();
    const Recording minute = minute_of_speech(home_.root());
    std::vector<Recording> all = recordings();
    all.push_back(minute);
    const auto files = file_figures(all);
    ASSERT_NO_FATAL_FAILURE(launch());
    const double at_start = peak_memory_mib(app_->pid());
    std::cout << fmt::format("{:<14} {:>9} {:>9} {:>9}\n", "recording", "file WER", "held WER",
                             "release s");
    std::vector<double> jfk_times;
    double minute_release = 0;
    for (const Recording& recording : all) {
        SCOPED_TRACE(recording.name);
        const double file_wer = files.at(recording.name).wer;
        const bool jfk = recording.name == "jfk";
        const bool long_one = recording.name == "minute";
        std::vector<double> wers;
        for (int run = 0; run < (jfk ? kJfkDictations : long_one ? 1 : kReadingDictations); ++run) {
            const Dictated dictated = dictate(recording);
            wers.push_back(cli::regression::word_error_rate(recording.text, dictated.text));
            std::cout << fmt::format("{:<14} {:>9.3f} {:>9.3f} {:>9.2f}  {}\n", recording.name,
                                     file_wer, wers.back(), dictated.release_to_text,
                                     dictated.text);
            if (jfk) {
                jfk_times.push_back(dictated.release_to_text);
                EXPECT_LE(wers.back(), kJfkWer) << dictated.text;
            }
            if (long_one) {
                minute_release = dictated.release_to_text;
                EXPECT_LE(wers.back(), kMinuteWer) << dictated.text;
            }
        }
        if (!jfk && !long_one) {
            // The sound server resamples each play a little differently; the median play is
            // held to the file, so that one play a loaded machine's sound server broke up does
            // not decide.
            EXPECT_LE(median(wers), file_wer + kWerAboveFile)
                << "worst " << std::ranges::max(wers) << ", file " << file_wer;
        }
    }
    const double jfk_release = median(jfk_times);
    const double one_window = files.at("jfk").seconds;
    const double memory = peak_memory_mib(app_->pid());
    std::cout << fmt::format(
        "release to text on {} cores: jfk.wav median {:.2f} s (goal {:.1f} s), a minute {:.2f} s "
        "(goal {:.1f} s); jfk.wav through the local API {:.2f} s; peak memory {:.0f} MiB, "
        "{:.0f} MiB above the start's\n",
        usable_cores(), jfk_release, kJfkReleaseGoal, minute_release, kMinuteReleaseGoal,
        one_window, memory, memory - at_start);
    std::cout << app_->occurrences("heard in the pause before it") << " of " << held_dictations_
              << " dictations were heard in the pause before the release\n";
    if (!optimised_) {
        std::cout << "The release-to-text and memory goals are the optimised build's "
                     "(scripts/bench-builtin.sh); not checked here.\n";
        return;
    }
    EXPECT_LE(memory - at_start, kDictationMemoryMib);
    if (usable_cores() < kTimedCores) {
        std::cout << "The release-to-text limits are for " << kTimedCores
                  << " cores or more; not checked here.\n";
        return;
    }
    EXPECT_LE(jfk_release, std::max(kJfkReleaseGoal, kOneWindowShare * one_window));
    EXPECT_LE(minute_release, std::max(kMinuteReleaseGoal, 2 * kOneWindowShare * one_window));
}

TEST_F(BuiltinWhisperDictation, WithNeitherItsModelNorTheHubPocketsphinxHearsTheDictation) {
    without_network();
    home_.set_env("WIM_DAX_RESOURCE_DIR",
                  test::resources_without_the_asset(home_.root() / "app").string());
    ASSERT_NO_FATAL_FAILURE(launch());
    const double at_start = peak_memory_mib(app_->pid());
    const Recording& jfk = recordings().front();
    const Dictated dictated = dictate(jfk);
    const double memory = peak_memory_mib(app_->pid());
    std::cout << fmt::format(
        "heard by pocketsphinx: \"{}\"; release to text {:.2f} s, peak memory {:.0f} MiB, "
        "{:.0f} MiB above the start's\n",
        dictated.text, dictated.release_to_text, memory, memory - at_start);
    EXPECT_LE(cli::regression::word_error_rate(jfk.text, dictated.text), 0.5) << dictated.text;
    EXPECT_TRUE(app_->wait_for_output("pocketsphinx hears it in US English", test::kLogWait))
        << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
