#pragma once

// The built-in recogniser as a new user meets it: a fresh home's settings (the language on
// Auto, translation off), Whisper Base made by the set-up, the system locale C.UTF-8, and held
// dictations of recordings played into the microphone while Ctrl+Alt+Space is held, landing in
// a focused GTK entry. The including target defines WIM_DAX_JFK_RECORDING.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "dictation_desktop.h"
#include "support/gtk_entry_window.h"

namespace wim_dax::test {

inline constexpr const char* kJfkWords =
    "and so my fellow americans ask not what your country can do for you ask what you can do for "
    "your country";

class BuiltinRecogniserDesktop : public DictationDesktopTest {
protected:
    BuiltinRecogniserDesktop() {
        home_.unset_env("WIM_DAX_BUILTIN_RECOGNISER");
        home_.set_env("LANG", "C.UTF-8");
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
            home_.unset_env(name);
        }
    }

    // The start sound would play into the test's microphone.
    void launch() {
        launch_app([](nlohmann::json& s) {
            for (const char* key : {"selected_model", "selected_language"}) {
                s.erase(key);
            }
        });
        ASSERT_TRUE(
            app_->wait_for_output("Shortcuts initialized successfully", std::chrono::seconds(60)))
            << app_->output();
        ASSERT_TRUE(app_->wait_for_output(kAppStartedLine, std::chrono::seconds(30)))
            << app_->output();
    }

    // What one held dictation of `wav` pasted into a fresh entry.
    std::string dictate(const std::filesystem::path& wav) {
        GtkEntryWindow entry;
        EXPECT_TRUE(entry.ready()) << entry.output();
        hold_shortcut_while_playing(wav);
        EXPECT_TRUE(app_->wait_for_output("Text pasted successfully", kLogWait, held_dictations_))
            << app_->output();
        EXPECT_TRUE(entry.changed(std::chrono::seconds(10))) << entry.output();
        const auto text = entry.close();
        EXPECT_TRUE(text) << entry.output();
        return text.value_or("");
    }
};

}  // namespace wim_dax::test
