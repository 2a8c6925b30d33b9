/*
 * Carries a speak request from text to sound while the calling thread waits. handle_speak_request
 * plans the text, stops what is playing and registers a new stop flag, then speak_plan settles the
 * chunks and await_playback starts the thread that plays them. That flag is shared between the
 * manager and the job, and setting it ends the playback as a success. The result comes back over
 * the channel in the job.
 */
#include "tts/speech/speak_handler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "settings/field/selected_output_device.h"
#include "settings/field/tts_volume.h"
#include "tts/speech/speech_queue.h"

namespace wim_dax::tts {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::tts";
constexpr std::string_view kPreviewTrigger = "preview_tts_voice";

// The runtime steps of a Sidecar request.
SpeakResult ready_runtime(const SpeechEngineTable& engines, const SpeakRequest& request,
                          const settings::AppSettings& settings, const std::string& provider,
                          const std::optional<std::string>& model) {
    // Matched as a prefix, so a trigger that continues after "preview_tts_voice" is a preview too.
    // A preview of a provider the runtime does not host still gets the plain check below.
    const bool preview = request.trigger && request.trigger->starts_with(kPreviewTrigger);
    if (preview && is_runtime_hosted_provider(provider)) {
        return engines.prepare_runtime_provider(settings, provider, model);
    }
    return engines.check_runtime_available(settings, provider, model);
}

SpeakResult await_playback(PlaybackJob job, const std::shared_ptr<TtsManager>& manager) {
    // Copied before the job moves into the thread, since the flag is needed afterwards to take it
    // off the manager.
    const auto stop = job.chunks.stop;
    auto [sender, receiver] = threads::make_channel<SpeakResult>();
    job.result = std::move(sender);
    // Detached: the caller waits for the answer; the job is a shared pointer it holds.
    auto started =
        threads::spawn_detached({.name = "tts-speak-chunks", .stack_size = kTtsCommandStackBytes},
                                [job = std::make_shared<PlaybackJob>(std::move(job))] {
                                    play_speech_chunks(std::move(*job));
                                });
    if (!started) {
        manager->remove_stop_flag(stop);
        return std::unexpected("Failed to start TTS playback thread: " + started.error());
    }
    auto answer = receiver.recv();
    // Done before the answer is examined, so success, failure and a missing answer all release the
    // flag.
    manager->remove_stop_flag(stop);
    if (!answer) {
        return std::unexpected(
            std::string("TTS playback thread stopped before returning a result."));
    }
    return std::move(*answer);
}

SpeakResult speak_plan(const SpeakRequest& request, const SpeechPlan& plan,
                       const std::shared_ptr<TtsManager>& manager, StopFlag stop) {
    const auto& engines = manager->engines();
    auto settled =
        settle_chunk_job(manager, plan, request.preferred_voice_id, std::move(stop),
                         [&](const SpeechPlan& p, const std::string& provider,
                             const std::optional<std::string>& model) {
                             return ready_runtime(engines, request, *p.settings, provider, model);
                         });
    if (!settled) {
        return std::unexpected(std::move(settled.error()));
    }
    // A reference into `settled`, so the log line has to read it before the job is moved out
    // below.
    const auto& job = settled->job;
    log::info(kLogTarget, "Speaking {} chunk(s) with {} engine, voice {}, preset {}, trigger {}",
              job.chunks.size(), engine_variant_name(job.engine), debug_form(job.voice_id),
              debug_form(settled->preset_id), debug_form(request.trigger));
    // The volume is forced into 0 to 1 here: a setting of 1.4 plays at 1.0 and one of -0.2 at 0.
    return await_playback(
        {.chunks = std::move(settled->job),
         .output_device = settings::field::selected_output_device(*plan.settings),
         .result = {},
         .volume = std::clamp(settings::field::tts_volume(*plan.settings), 0.0f, 1.0f)},
        manager);
}

// The error code overload reports a failed deletion without throwing, and the code is dropped so
// that a leftover file does not change the outcome of the speech.
void remove_file(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Each file is played and deleted before the next chunk is rendered, so this loop holds at most
// one finished file at a time.
SpeakResult play_chunks(const PlaybackJob& playback) {
    const auto& job = playback.chunks;
    const auto& row = job.manager->engines().row(job.engine);
    for (const auto& chunk : job.chunks) {
        if (job.stop->load()) {
            return {};
        }
        auto file = render_job_chunk(job, chunk);
        if (!file) {
            // A newer speak stopped this one while its chunk rendered: stopped, not failed.
            if (job.stop->load()) {
                return {};
            }
            return std::unexpected(file.error());
        }
        auto played = job.manager->app().play_audio_file(*file, playback.output_device, *job.stop,
                                                         playback.volume);
        // Deleted before the playback result is looked at, so a failed playback does not leave its
        // file behind.
        remove_file(*file);
        if (!played) {
            // The text comes from the engine's row and is unknown at compile time, hence
            // fmt::runtime. A malformed placeholder in a row would throw here instead of failing
            // the build.
            return std::unexpected(fmt::format(fmt::runtime(row.play_error), played.error()));
        }
    }
    return {};
}

}  // namespace

SpeakResult handle_speak_request(const SpeakRequest& request,
                                 const std::shared_ptr<TtsManager>& manager) {
    const auto plan = plan_speech(*settings_copy(manager->app()), request);
    // Empty text and a running recording both return before stop_playback, so a request that is
    // turned down leaves the current speech alone.
    if (plan.text.empty()) {
        return {};
    }
    if (manager->app().is_recording()) {
        return std::unexpected(std::string("Stop recording before playing speech output."));
    }
    // Runs before the new flag exists, so stopping the old speech cannot stop this request as
    // well.
    manager->stop_playback();
    if (request.remember_last_output) {
        manager->remember_last_output(plan.text, request.locale);
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    manager->replace_stop_flag(stop);
    return speak_plan(request, plan, manager, std::move(stop));
}

// Sending is the last step, so the waiting caller wakes only after the loop has ended and its
// files have been dealt with.
void play_speech_chunks(PlaybackJob job) {
    job.result.send(play_chunks(job));
}

}  // namespace wim_dax::tts
