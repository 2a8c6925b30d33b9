/*
 * Plays one audio file at a time on the blocking pool while the caller waits for it to end. A
 * process-wide slot holds the stop flag of the playback started last: a new playback raises the
 * flag it finds and puts its own there, and a stop raises whichever flag is present. Revealing a
 * file does not touch the slot.
 */
#include "story_studio/commands/story_playback_commands.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

#include "audio_toolkit/playback/audio_playback.h"
#include "settings/field/selected_output_device.h"
#include "settings/field/tts_volume.h"

namespace wim_dax::story_studio {
namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// The flag of the playback started last.
struct PlaybackSlot {
    std::mutex mutex;
    StopFlag flag;
};

PlaybackSlot& playback_slot() {
    static PlaybackSlot slot;
    return slot;
}

}  // namespace

std::expected<void, std::string> play_story_audio(const StoryPlaybackServices& services,
                                                  const std::string& path) {
    const auto settings = services.get_settings();
    // Volume and device are read once per playback, so a settings change takes effect with the
    // next one. A stored volume of 1.4 plays as 1.0.
    const float volume = std::clamp(settings::field::tts_volume(*settings), 0.0f, 1.0f);
    const auto device = settings::field::selected_output_device(*settings);
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    auto& slot = playback_slot();
    {
        std::lock_guard lock(slot.mutex);
        if (slot.flag) {
            slot.flag->store(true);
        }
        // Raising the old flag and storing the new one share one lock, so of two simultaneous
        // starts the later always sees the earlier's flag. Storing it before the task is queued
        // lets a stop reach a playback that has not begun.
        slot.flag = flag;
    }
    auto finished = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto played = finished->get_future();
    const bool started =
        services.runtime && services.runtime->spawn_blocking(
                                [finished, audio = services.audio, path, device, volume, flag] {
                                    finished->set_value(audio_toolkit::playback::play_audio_file(
                                        *audio, path, device, volume, *flag));
                                });
    std::expected<void, std::string> result;
    if (!started) {
        result = std::unexpected(
            std::string("Story audio playback task failed: the blocking pool is not running"));
    } else {
        try {
            if (auto outcome = played.get(); !outcome) {
                result = std::unexpected("Failed to play story audio: " + outcome.error());
            }
        } catch (const std::future_error& dropped) {  // the pool ended before the task ran
            result =
                std::unexpected(std::string("Story audio playback task failed: ") + dropped.what());
        }
    }
    {
        std::lock_guard lock(slot.mutex);
        // Pointers are compared, not values: if B replaced A, the slot holds B's flag when A
        // returns, and clearing it would put B out of reach of a stop.
        if (slot.flag == flag) {
            slot.flag.reset();
        }
    }
    return result;
}

void stop_story_audio() {
    auto& slot = playback_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.flag) {
        slot.flag->store(true);
    }
}

std::expected<void, std::string> reveal_story_audio(opener::Opener& opener,
                                                    const std::string& path) {
    std::error_code error;
    (void)std::filesystem::status(path, error);
    // Any failure to query the path ends here, not only a missing file.
    if (error) {
        return std::unexpected(std::string("Story audio file no longer exists."));
    }
    if (auto revealed = opener.reveal_path(path); !revealed) {
        return std::unexpected("Failed to reveal story audio in Finder: " + revealed.error());
    }
    return {};
}

}  // namespace wim_dax::story_studio
