/*
 * Turns a request for one reading unit into a WAV path, its length and its word spans. The request
 * is checked on the calling side, then the work runs as a speech command: the cache supplies or
 * renders the WAV, its length is measured, and the word timings are built from both. A failure at
 * any step ends the work and is passed on as text.
 */
#include "tts/reader_audio/reader_unit_synthesis.h"

#include "platform/text/utf8.h"
#include "tts/reader_audio/reader_audio_limits.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::reader_audio {

// Takes the request by value and hands the same object back with only the rate changed. A missing
// rate also goes through the clamp, so the caller goes on with whatever rate that returns. An
// invalid rate is reported before an excessive length.
std::expected<ReaderUnitRequest, std::string> checked_reader_unit_request(
    ReaderUnitRequest request) {
    auto rate = clamp_reader_playback_rate(request.playback_rate);
    if (!rate) {
        return std::unexpected(std::move(rate.error()));
    }
    if (auto length = check_reader_part_length(request.unit.text); !length) {
        return std::unexpected(std::move(length.error()));
    }
    request.playback_rate = *rate;
    return request;
}

std::expected<ReaderAudioUnitRender, std::string> synthesize_reader_audio_unit(
    const ReaderAudioServices& services, ReaderUnitRequest request) {
    auto checked = checked_reader_unit_request(std::move(request));
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // `services` is captured by reference and must outlive the command; the request is moved in,
    // so the command owns its text and ids.
    return run_tts_command<ReaderAudioUnitRender>(
        "tts-command-reader-cache-synth",
        [&services,
         request = std::move(*checked)]() -> std::expected<ReaderAudioUnitRender, std::string> {
            // Settings are copied when the command runs, not when it is requested, so a change
            // made in between takes effect. The copy then stays the same for the whole unit.
            const auto settings = settings_copy(services.manager->app());
            auto ensured =
                ensure_reader_audio_unit(*settings, *services.renderer, request.document_id,
                                         request.unit, request.language, request.playback_rate);
            if (!ensured) {
                return std::unexpected(std::move(ensured.error()));
            }
            const auto duration = reader_unit_duration_ms(ensured->wav);
            // The measured length is what estimated spans are spread over when no fitting
            // word-timing file exists.
            auto timings = reader_word_timings(ensured->wav, request.unit.text, duration);
            return ReaderAudioUnitRender{.path = text::utf8_lossy(ensured->wav.native()),
                                         .duration_ms = duration,
                                         .words = std::move(timings.words),
                                         .cache_hit = ensured->cache_hit,
                                         .aligned = timings.aligned};
        });
}

}  // namespace wim_dax::tts::reader_audio
