#pragma once

// The speech manager's shared state: the speech job that plays now, whose stop flag ends it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "settings/app_settings.h"

namespace wim_dax::tts {

struct PlayingSpeech {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

struct LastOutput {
    std::string text;
    std::optional<std::string> locale;
};

struct TtsManager {
    std::mutex mutex;
    std::optional<PlayingSpeech> playing;
    // What the speak-last-output action reads back.
    std::optional<LastOutput> last_output;

    void remember_last_output(std::string text, std::optional<std::string> locale) {
        std::lock_guard lock(mutex);
        last_output = LastOutput{std::move(text), std::move(locale)};
    }

    // Sets the stop flag of the job that plays, if any.
    void stop_playback() {
        std::lock_guard lock(mutex);
        if (playing)
            playing->stop->store(true);
    }
};

// Makes sure the speech store folder exists (a failure is logged) and returns the manager's
// initial state.
std::shared_ptr<TtsManager> init_tts_store(const settings::AppSettings& settings);

}  // namespace wim_dax::tts
