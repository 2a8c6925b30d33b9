/*
 * Plays a single reading unit and reports whether its audio was already cached. The public entry
 * checks the request first, then runs the work as a speech command that obtains the unit's WAV,
 * claims the manager's stop slot and plays the file. Whatever is already sounding is stopped only
 * once the new file is known to exist, so a failed render leaves it alone.
 */
#include "tts/reader_audio/reader_audio_playback.h"

#include <algorithm>
#include <system_error>

#include <fmt/core.h>

#include "settings/field/selected_output_device.h"
#include "settings/field/tts_volume.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {
namespace {

std::expected<ReaderAudioCachePlayResult, std::string> play_unit(
    const ReaderAudioServices& services, const ReaderUnitRequest& request) {
    auto& app = services.manager->app();
    auto ensured =
        ensure_reader_audio_unit(*settings_copy(app), *services.renderer, request.document_id,
                                 request.unit, request.language, request.playback_rate);
    if (!ensured) {
        return std::unexpected(std::move(ensured.error()));
    }
    // Asked after rendering, so a recording that began while the unit was being synthesized also
    // blocks playback.
    if (app.is_recording()) {
        return std::unexpected(std::string("Stop recording before playing speech output."));
    }
    std::error_code error;
    // With the error code form, a failed lookup reads as a missing file and does not throw.
    if (!std::filesystem::exists(ensured->wav, error)) {
        return std::unexpected(
            fmt::format("Reader audio cache is missing '{}'.", ensured->wav.string()));
    }
    services.manager->stop_playback();
    // Read again because rendering can take a while; the device and volume are those in force when
    // playback starts.
    const auto settings = settings_copy(app);
    // Shared between this call and the manager's slot, so the flag passed by reference below
    // outlives a replacement of the slot.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    services.manager->replace_stop_flag(stop);
    auto played =
        app.play_audio_file(ensured->wav, settings::field::selected_output_device(*settings), *stop,
                            std::clamp(settings::field::tts_volume(*settings), 0.0f, 1.0f));
    // A newer playback may have put its own flag in meanwhile; that one stays.
    services.manager->remove_stop_flag(stop);
    if (!played) {
        return std::unexpected("Reader cached audio playback failed: " + played.error());
    }
    return ReaderAudioCachePlayResult{ensured->cache_hit};
}

}  // namespace

std::expected<ReaderAudioCachePlayResult, std::string> play_reader_audio_unit(
    const ReaderAudioServices& services, ReaderUnitRequest request) {
    auto checked = checked_reader_unit_request(std::move(request));
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // The command owns the checked request but only refers to the services, which must outlive it.
    return run_tts_command<ReaderAudioCachePlayResult>(
        "tts-command-reader-cache-play",
        [&services, request = std::move(*checked)] { return play_unit(services, request); });
}

}  // namespace wim_dax::tts::reader_audio
