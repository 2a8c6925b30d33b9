/*
 * Lists, installs and removes voice packs through the speech core, with the install running on a
 * background thread. A download first claims its pack id in the register of artifact downloads;
 * the thread then reports "preparing" and ends with "complete" or "failed". The claim is given
 * back in one of two places: by the thread once the install has returned, or by the starting call
 * if no thread could be started.
 */
#include "tts/commands/pack_commands.h"

#include <utility>

#include <fmt/core.h>

#include "models/download_progress.h"
#include "models/tts_hf_download.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts::commands {
namespace {

constexpr std::string_view kDomain = "tts";

// The pack id travels in the event's `repo_id` field, so a listener has to match it there.
void emit_stage(platform::EventSink& events, const std::string& pack_id, std::string stage,
                std::optional<std::string> error = std::nullopt) {
    models::emit_tts_hf_download_progress(
        events, {.repo_id = pack_id, .stage = std::move(stage), .error = std::move(error)});
}

}  // namespace

std::vector<TtsPackInfo> get_available_tts_packs(SpeechCore& core) {
    return core.packs();
}

std::expected<void, std::string> download_tts_pack(SpeechCore& core, platform::EventSink& events,
                                                   const std::string& pack_id,
                                                   threads::TaskGroup& downloads) {
    if (text::trim_ascii(pack_id).empty()) {
        return std::unexpected(std::string("TTS pack id is required."));
    }
    auto cancel = models::try_register_artifact_download(kDomain, pack_id);
    if (!cancel) {
        return std::unexpected(fmt::format("TTS pack '{}' is already downloading.", pack_id));
    }
    // The id and the cancel flag are captured by copy because this function returns while the
    // thread is still running.
    auto started = downloads.spawn(
        {.name = "tts-command-download-pack", .stack_size = kTtsCommandStackBytes},
        [&core, &events, pack_id, cancel = *cancel](std::stop_token stop) {
            // Links the group's stop to the flag the install watches. If the stop was already
            // requested, the callback runs during this construction, so the install begins with
            // the flag raised.
            const std::stop_callback cancel_on_stop(stop, [cancel] { cancel->store(true); });
            emit_stage(events, pack_id, "preparing");
            auto installed = core.install_pack(pack_id, cancel);
            // The claim is released before the last event goes out, so a page that answers
            // "failed" with a new download isn't refused as already downloading.
            models::unregister_artifact_download(kDomain, pack_id);
            if (installed) {
                emit_stage(events, pack_id, "complete");
                return;
            }
            log::warn("tts", "TTS pack download failed for {}: {}", pack_id, installed.error());
            // A cancelled install also returns an error, so it is reported as "failed" too, with
            // the cancel text as its error.
            emit_stage(events, pack_id, "failed", installed.error());
        });
    if (!started) {
        // The thread body won't run, so the claim must be given back here, or later downloads of
        // this pack would be refused.
        models::unregister_artifact_download(kDomain, pack_id);
        return std::unexpected(
            fmt::format("Failed to start TTS download thread: {}", started.error()));
    }
    return {};
}

std::expected<void, std::string> remove_tts_pack(SpeechCore& core, const std::string& pack_id) {
    return core.remove_pack(pack_id);
}

}  // namespace wim_dax::tts::commands
