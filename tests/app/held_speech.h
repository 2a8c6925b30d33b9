#pragma once

// Holds of the dictation keys as a person makes them while speaking, on X11 through the
// program's shortcut and on sway through the README's binding, heard by Whisper Base: Ctrl, Alt
// 100 ms later and Space 140 ms after Ctrl, the voice from Ctrl on or once the recording runs,
// and the keys let go one after the other 0.25 s after the last word. The sentence is a reading
// of a novel cut to its words, "unless" at its first sample and "disposed" at its last: words a
// recogniser cannot guess from the rest, as it would the first of a famous speech. The including
// target defines WIM_DAX_STATUS_NOTIFIER_WATCHER, WIM_DAX_SOURCE_DIR and WIM_DAX_BINARY.

#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/regression/regression_metrics.h"
#include "dictation_desktop.h"
#include "placed_whisper.h"
#include "readme_sway_bindings.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/gtk_entry_window.h"
#include "support/microphone_playback.h"
#include "support/sway_session.h"
#include "wayland_dictation_desktop.h"

namespace wim_dax::test {

using namespace std::chrono_literals;

// "unless to be rather cold hearted and rather selfish is to be ill disposed": the entry must
// hold its first words and its last.
inline constexpr const char* kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0890.wav";
inline constexpr const char* kSentenceBeginning = "unless to be";
inline constexpr const char* kSentenceEnd = "disposed";
// Another sentence of the reading, "he might even have been made amiable himself", for a hold
// before the judged one: the judged words are not yet on the screen, whose terms the recogniser
// is given.
inline constexpr const char* kOtherSentence =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0930.wav";

// The hand: Alt and Space after Ctrl, and the keys let go after the last word.
inline constexpr auto kAltAfterCtrl = 100ms;
inline constexpr auto kSpaceAfterCtrl = 140ms;
inline constexpr auto kLetGoAfterLastWord = 250ms;
inline constexpr auto kBetweenReleases = 40ms;

// Once its last player or listener has gone, the test microphone's sink renders two seconds
// ahead, so a stream opened within those two seconds delivers nothing for what is left of them and
// then the sound from its start on, late by as much, as a device that wakes delivers late. A hold
// this long after the linger closed the stream, with the press and the voice's start, keeps that
// lag under the stop's 1.5 s wait and the 0.25 s after the last word; a program that starts
// takes longer than this to open its stream.
inline constexpr auto kIdleAfterTheLastSound = 600ms;

// The line the program logs once the linger has closed an idle microphone.
inline constexpr const char* kStreamClosedLine = "Microphone stream stopped for epoch";
inline constexpr const char* kHeldSpeechLog =
    "info,wim_dax::actions=debug,wim_dax::managers::audio=debug,wim_dax::overlay=debug,"
    "wim_dax::audio_toolkit::audio::recorder=debug";

// The sentence without the silence around it, made once in `folder`.
inline std::filesystem::path spoken_sentence(const std::filesystem::path& folder) {
    const auto out = folder / "sentence.wav";
    if (!std::filesystem::exists(out)) {
        const auto made = run_process({"sox", kReading, out.string(), "trim", "0.22", "=5.05"});
        EXPECT_EQ(made.exit_code, 0) << made.output;
    }
    return out;
}

// The voice from now on, in real time.
inline std::jthread speaking(const std::filesystem::path& wav) {
    return std::jthread([wav] {
        const auto played = run_process(microphone_playback(wav));
        EXPECT_EQ(played.exit_code, 0) << played.output;
    });
}

// How long `wav` speaks.
inline std::chrono::milliseconds spoken_length(const std::filesystem::path& wav) {
    const auto length = run_process({"soxi", "-D", wav.string()});
    EXPECT_EQ(length.exit_code, 0) << length.output;
    return std::chrono::milliseconds(std::lround(std::atof(length.output.c_str()) * 1000));
}

// The voice from now on, until the moment to let go: kLetGoAfterLastWord after its last word,
// counted from when the sound server took it, however late the microphone delivers the sound.
// The voice plays on until the returned thread is joined.
inline std::jthread speaking_until_the_release(const std::filesystem::path& wav) {
    auto voice = speaking(wav);
    EXPECT_TRUE(eventually(
        [] {
            return !run_process({"pactl", "list", "short", "sink-inputs"}).output.empty();
        },
        kLogWait))
        << "the voice never reached the sound server";
    std::this_thread::sleep_for(spoken_length(wav) + kLetGoAfterLastWord);
    return voice;
}

// The entry's text as words to look for.
inline std::string heard(const std::string& text) {
    return cli::regression::normalize_for_match(text);
}

// Waits until the history holds `rows` entries and the entry what the last of them pasted.
inline void wait_for_paste(const GtkEntryWindow& entry, const std::filesystem::path& data_dir,
                           std::size_t count) {
    std::vector<HistoryRow> rows;
    ASSERT_TRUE(eventually(
        [&] {
            rows = history_rows(data_dir / "history.db");
            return rows.size() >= count;
        },
        kLogWait))
        << "no dictation was stored";
    ASSERT_EQ(rows.size(), count);
    ASSERT_TRUE(rows.back().pasted_text) << rows.back().transcription_text;
    const std::string pasted = *rows.back().pasted_text;
    ASSERT_TRUE(eventually([&] { return entry.text_now().find(pasted) != std::string::npos; }, 60s))
        << entry.text_now() << "\nexpected: " << pasted;
}

// The settings of a hidden start with Whisper Base and no start sound (it would play into the
// microphone); the pasted text stays on the clipboard, so the entry's read does not race its
// restore.
inline void whisper_base_dictation(const std::filesystem::path& data_dir) {
    ASSERT_NO_FATAL_FAILURE(place_model(data_dir, "base"));
    write_settings_store(data_dir, [](nlohmann::json& s) {
        hidden_pocketsphinx_dictation(s);
        select_whisper(s, "base");
        s["start_hidden"] = true;
        s["audio_feedback"] = false;
        s["clipboard_handling"] = "copy_to_clipboard";
    });
}

// Whether `output` holds `line` `nth` times.
inline bool holds(const std::string& output, const std::string& line, std::size_t nth) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < nth; ++seen, ++at) {
        at = output.find(line, at);
        if (at == std::string::npos)
            return false;
    }
    return true;
}

// What both desktops give a held-speech test: a focused entry, the program started hidden or by
// the desktop's binding, and the hold itself.
class X11HeldSpeech : public DictationDesktopTest {
protected:
    X11HeldSpeech() { home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER"); }

    void SetUp() override {
        DictationDesktopTest::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("WIM_DAX_LOG", kHeldSpeechLog);
        entry_ = std::make_unique<GtkEntryWindow>();
        ASSERT_TRUE(entry_->ready()) << entry_->output();
    }

    void TearDown() override {
        room_.reset();
        entry_.reset();
        DictationDesktopTest::TearDown();
    }

    void start_program() {
        ASSERT_NO_FATAL_FAILURE(whisper_base_dictation(data_dir()));
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{binary_});
        ASSERT_TRUE(app_->wait_for_output("Shortcuts ready ", kLogWait)) << app_->output();
    }

    void press_ctrl() {
        ASSERT_NO_FATAL_FAILURE(open_keyboard());
        keyboard_->press(keycodes::kCtrlLeft);
    }

    void press_alt_and_space_after(std::chrono::steady_clock::time_point ctrl) {
        std::this_thread::sleep_until(ctrl + kAltAfterCtrl);
        keyboard_->press(keycodes::kAltLeft);
        std::this_thread::sleep_until(ctrl + kSpaceAfterCtrl);
        keyboard_->press(keycodes::kSpace);
    }

    void let_go_of_space_alt_ctrl() {
        for (const unsigned key : {keycodes::kSpace, keycodes::kAltLeft, keycodes::kCtrlLeft}) {
            keyboard_->release(key);
            std::this_thread::sleep_for(kBetweenReleases);
        }
    }

    // The desktop's binding runs the program with its start command, and its stop on the
    // release; the person speaks once the recording runs.
    void hold_as_the_first_dictation_of_a_starting_binding(const std::filesystem::path& wav) {
        ASSERT_NO_FATAL_FAILURE(whisper_base_dictation(data_dir()));
        ASSERT_NO_FATAL_FAILURE(let_the_microphone_fall_idle());
        app_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{binary_, "--start-transcription"});
        ASSERT_TRUE(app_->wait_for_output("Recording started in", kLogWait)) << app_->output();
        const auto voice = speaking_until_the_release(wav);
        BackgroundProcess release({binary_, "--stop-transcription"});
        EXPECT_EQ(release.wait(kQuitWait), 0) << release.output();
        ASSERT_NO_FATAL_FAILURE(wait_for_paste(*entry_, data_dir(), 1));
    }

    std::string program_output() const { return app_ ? app_->output() : std::string(); }

    // The microphone's last player goes (see kIdleAfterTheLastSound).
    void let_the_microphone_fall_idle() {
        const auto played = run_process(microphone_raw_playback("/dev/null"));
        ASSERT_EQ(played.exit_code, 0) << played.output;
    }

    // A microphone in a room: it always delivers sound, silence when nobody speaks.
    void keep_the_microphone_hearing() {
        room_ = std::make_unique<BackgroundProcess>(microphone_raw_playback("/dev/zero"));
    }

    bool printed(const std::string& line, std::size_t nth) const {
        return eventually([&] { return holds(program_output(), line, nth); }, kLogWait);
    }

    std::unique_ptr<GtkEntryWindow> entry_;
    std::unique_ptr<BackgroundProcess> room_;
};

// sway with the README's binding, and an X11 entry focused under Xwayland.
class SwayHeldSpeech : public WaylandDictationDesktop<SwayTest> {
protected:
    SwayHeldSpeech() { home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER"); }

    void SetUp() override {
        // The README's binding runs the program started here.
        const auto program_dir = std::filesystem::path(binary_).parent_path().string();
        home_.set_env("PATH", program_dir + ":" + std::getenv("PATH"));
        sway_options_.xwayland = true;
        sway_options_.config = readme_sway_bindings();
        ASSERT_FALSE(sway_options_.config.empty()) << "the README gives sway no binding";
        WaylandDictationDesktop::SetUp();
        if (IsSkipped())
            return;
        home_.set_env("WIM_DAX_LOG", kHeldSpeechLog);
        home_.set_env("DISPLAY", sway_->x_display());
        home_.set_env("GDK_BACKEND", "x11");
        entry_ = std::make_unique<GtkEntryWindow>();
        ASSERT_TRUE(entry_->ready()) << entry_->output();
        ASSERT_TRUE(sway_->wait_for_focus("Gtk_entry_window", 10s)) << sway_->focused_app_id();
        home_.set_env("GDK_BACKEND", "wayland");
    }

    void TearDown() override {
        room_.reset();
        entry_.reset();
        WaylandDictationDesktop::TearDown();
    }

    void start_program() {
        ASSERT_NO_FATAL_FAILURE(whisper_base_dictation(data_dir()));
        app_ = std::make_unique<BackgroundProcess>(std::vector<std::string>{binary_});
        ASSERT_TRUE(app_->wait_for_output(kAppStartedLine, kLogWait)) << app_->output();
    }

    void press_ctrl() {
        ASSERT_TRUE(
            sway_->keyboard().press(input_synthesis::Key{input_synthesis::NamedKey::Control}));
    }

    void press_alt_and_space_after(std::chrono::steady_clock::time_point ctrl) {
        std::this_thread::sleep_until(ctrl + kAltAfterCtrl);
        ASSERT_TRUE(sway_->keyboard().press(input_synthesis::Key{kAlt}));
        std::this_thread::sleep_until(ctrl + kSpaceAfterCtrl);
        ASSERT_TRUE(sway_->keyboard().press(input_synthesis::Key{kSpace}));
    }

    void let_go_of_space_alt_ctrl() {
        auto& keyboard = sway_->keyboard();
        for (const input_synthesis::Key key :
             {input_synthesis::Key{kSpace}, input_synthesis::Key{kAlt},
              input_synthesis::Key{input_synthesis::NamedKey::Control}}) {
            ASSERT_TRUE(keyboard.release(key));
            std::this_thread::sleep_for(kBetweenReleases);
        }
    }

    std::string program_output() const { return app_ ? app_->output() : std::string(); }

    void keep_the_microphone_hearing() {
        room_ = std::make_unique<BackgroundProcess>(microphone_raw_playback("/dev/zero"));
    }

    bool printed(const std::string& line, std::size_t nth) const {
        return eventually([&] { return holds(program_output(), line, nth); }, kLogWait);
    }

    static constexpr input_synthesis::RawKey kAlt{64};
    static constexpr input_synthesis::RawKey kSpace{65};
    const std::string binary_ = program_under_test();
    std::unique_ptr<GtkEntryWindow> entry_;
    std::unique_ptr<BackgroundProcess> room_;
};

// How the judged hold goes: the voice from Ctrl on (`HeldSpeech::hold`), or once the recording
// runs (`HeldSpeech::hold_then_speak`).
enum class SecondHold { SpeakingFromCtrl, SpeakingOnceRecording };

// A held-speech test on either desktop.
template <class Desktop>
class HeldSpeech : public Desktop {
protected:
    // A whole hold over `wav`, the `nth` of the program, until its transcription is done.
    void hold(std::size_t nth, const std::filesystem::path& wav) {
        {
            ASSERT_NO_FATAL_FAILURE(this->press_ctrl());
            const auto ctrl = std::chrono::steady_clock::now();
            auto voice = speaking(wav);
            ASSERT_NO_FATAL_FAILURE(this->press_alt_and_space_after(ctrl));
            ASSERT_TRUE(this->printed("Recording started in", nth)) << this->program_output();
        }
        std::this_thread::sleep_for(kLetGoAfterLastWord);
        ASSERT_NO_FATAL_FAILURE(this->let_go_of_space_alt_ctrl());
        ASSERT_TRUE(this->printed("TranscribeAction::stop completed", nth))
            << this->program_output();
    }

    // A hold in which the person speaks once the recording runs and lets go after the last word
    // by the voice's own clock, not when the sound server has played it.
    void hold_then_speak(std::size_t nth, const std::filesystem::path& wav) {
        ASSERT_NO_FATAL_FAILURE(this->press_ctrl());
        ASSERT_NO_FATAL_FAILURE(this->press_alt_and_space_after(std::chrono::steady_clock::now()));
        ASSERT_TRUE(this->printed("Recording started in", nth)) << this->program_output();
        const auto voice = speaking_until_the_release(wav);
        ASSERT_NO_FATAL_FAILURE(this->let_go_of_space_alt_ctrl());
        ASSERT_TRUE(this->printed("TranscribeAction::stop completed", nth))
            << this->program_output();
    }

    // The words the second of two holds added to the entry; `between` them what happens after
    // the first, which only opens the microphone.
    std::string second_dictation(const std::function<void()>& between,
                                 SecondHold second = SecondHold::SpeakingFromCtrl) {
        const auto sentence = spoken_sentence(this->home_.root());
        [&] { ASSERT_NO_FATAL_FAILURE(hold(1, kOtherSentence)); }();
        if (::testing::Test::HasFatalFailure())
            return {};
        // The first is stored, or found to hold nothing, before the second begins.
        EXPECT_TRUE(this->printed("Transcription completed in", 1)) << this->program_output();
        between();
        const std::size_t stored = history_rows(this->data_dir() / "history.db").size();
        const std::string before = this->entry_->text_now();
        [&] {
            if (second == SecondHold::SpeakingFromCtrl)
                ASSERT_NO_FATAL_FAILURE(hold(2, sentence));
            else
                ASSERT_NO_FATAL_FAILURE(hold_then_speak(2, sentence));
            ASSERT_NO_FATAL_FAILURE(wait_for_paste(*this->entry_, this->data_dir(), stored + 1));
        }();
        const std::string now = this->entry_->text_now();
        return heard(now.size() > before.size() ? now.substr(before.size()) : std::string());
    }
};

using HeldSpeechDesktops = ::testing::Types<X11HeldSpeech, SwayHeldSpeech>;

struct HeldSpeechDesktopNames {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, X11HeldSpeech> ? "X11Shortcut" : "SwayReadmeBinding";
    }
};

}  // namespace wim_dax::test
