// Dictations as people end them: the keys of Ctrl+Alt+Space let go one side after the other,
// tens to hundreds of milliseconds apart, and toggle mode's stop tap held for a while. Every
// text must land whole in a focused GTK entry, and the history must say how it was delivered.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dictation_desktop.h"
#include "placed_whisper.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::LetGo;

// "he was not an ill disposed young man", 3 s.
constexpr const char* kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

struct Recogniser {
    const char* name;
    const char* whisper_shape;  // none: the offline recogniser of a fresh home
};

struct Hold {
    LetGo order;
    std::chrono::milliseconds gap;
};

std::string hold_name(const Hold& hold) {
    return fmt::format("{} first, the rest {} ms later",
                       hold.order == LetGo::SpaceFirst ? "Space" : "Ctrl+Alt", hold.gap.count());
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class ReleaseGapDesktop : public test::DictationDesktopTest,
                          public ::testing::WithParamInterface<Recogniser> {
protected:
    void launch(bool push_to_talk) {
        if (const char* shape = GetParam().whisper_shape) {
            ASSERT_NO_FATAL_FAILURE(test::place_model(data_dir(), shape));
        }
        launch_app([&](Json& s) {
            if (const char* shape = GetParam().whisper_shape)
                test::select_whisper(s, shape);
            s["push_to_talk"] = push_to_talk;
            s["history_limit"] = 100;  // every dictation of the test stays in the history
        });
        ASSERT_TRUE(app_->wait_for_output("Shortcuts initialized successfully", 60s))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(test::kAppStartedLine, 30s)) << app_->output();
    }

    // Runs `dictate` into a fresh entry; checks that the text the entry got is the whole text
    // the history says was pasted, with no delivery note.
    void lands_whole(const std::string& how, const std::function<void()>& dictate) {
        SCOPED_TRACE(how);
        test::GtkEntryWindow entry;
        ASSERT_TRUE(entry.ready()) << entry.output();
        ++saved_;
        dictate();
        ASSERT_TRUE(app_->wait_for_output(
            fmt::format("Saved transcription to history (id={})", saved_), 120s))
            << app_->output();
        const bool changed = entry.changed(10s);
        const auto text = entry.close();
        ASSERT_TRUE(text) << entry.output();
        const auto rows = test::history_rows(data_dir() / "history.db");
        ASSERT_EQ(rows.size(), saved_);
        const test::HistoryRow& row = rows.back();
        EXPECT_TRUE(changed) << "nothing reached the entry; the history says pasted: "
                             << row.pasted_text.value_or("(none)") << ", note "
                             << row.delivery_note.value_or("(none)") << "; the entry saw:\n"
                             << entry.output();
        EXPECT_EQ(row.delivery_note, std::nullopt);
        ASSERT_TRUE(row.pasted_text);
        EXPECT_NE(row.pasted_text->find("young man"), std::string::npos) << *row.pasted_text;
        EXPECT_EQ(trimmed(*text), trimmed(*row.pasted_text));
        std::cout << fmt::format("{} ({}): \"{}\"\n", how, GetParam().name, *text);
    }

    std::size_t saved_ = 0;
};

TEST_P(ReleaseGapDesktop, HeldDictationsLandWholeHoweverTheKeysAreLetGo) {
    ASSERT_NO_FATAL_FAILURE(launch(true));
    std::vector<Hold> holds;
    for (const LetGo order : {LetGo::SpaceFirst, LetGo::ModifiersFirst}) {
        for (const int gap : {0, 20, 50, 100, 300, 1000})
            holds.push_back({order, std::chrono::milliseconds(gap)});
    }
    for (const Hold& hold : holds) {
        lands_whole(hold_name(hold),
                    [&] { hold_shortcut_while_playing(kReading, hold.order, hold.gap); });
    }
}

TEST_P(ReleaseGapDesktop, ToggleDictationsLandWholeHoweverLongTheStopTapIsHeld) {
    ASSERT_NO_FATAL_FAILURE(launch(false));
    for (const int held_ms : {10, 100, 500}) {
        lands_whole(fmt::format("stop tap held {} ms", held_ms), [&] {
            const std::size_t started = ++held_dictations_;
            press_chord();
            EXPECT_TRUE(app_->wait_for_output("Recording started in", 10s, started))
                << app_->output();
            let_go(LetGo::SpaceFirst, 0ms);
            play(kReading);
            press_chord();
            std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));  // the person's tap
            let_go(LetGo::SpaceFirst, 0ms);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Recognisers, ReleaseGapDesktop,
                         ::testing::Values(Recogniser{"offline", nullptr},
                                           Recogniser{"base", "base"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wim_dax::app
