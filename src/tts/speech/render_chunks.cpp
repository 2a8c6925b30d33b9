/*
 * Turns one render request into audio files and hands their paths to the caller. The request
 * becomes a speech plan, settle_chunk_job makes a job of it with ready_runtime_for_render as its
 * runtime step, and a thread of its own renders the chunks while the caller waits on a channel.
 * The cancel flag travels inside the job and is read between chunks.
 */
#include "tts/speech/render_chunks.h"

#include <exception>
#include <system_error>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "tts/speech_chunks.h"

namespace wim_dax::tts {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::tts";

// Checked, then started when it does not answer: the hosted providers need the speech
// runtime, the others the back end the supervisor was configured with.
std::expected<void, std::string> ready_runtime_for_render(const TtsManager& manager,
                                                          const SpeechPlan& plan,
                                                          const std::string& provider,
                                                          const std::optional<std::string>& model) {
    if (auto available = manager.engines().check_runtime_available(*plan.settings, provider, model);
        !available) {
        return available;
    }
    const auto sidecar = manager.app().sidecar_manager();
    if (!sidecar) {
        return {};
    }
    // An exception from the supervisor becomes error text with this prefix, while an error it
    // returns as a value passes through unchanged.
    try {
        return is_runtime_hosted_provider(provider) ? sidecar->ensure_speech_runtime_running()
                                                    : sidecar->ensure_mlx_audio_running();
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format(
            "Failed to start the local Speech runtime before story rendering: {}", error.what()));
    }
}

}  // namespace

RenderedChunks render_job_chunks(const ChunkJob& job) {
    std::vector<std::filesystem::path> paths;
    for (const auto& chunk : job.chunks) {
        // A cancel seen here is a success with the files finished so far: if the flag is set while
        // the second of three chunks renders and that chunk still completes, the result holds two
        // paths.
        if (job.stop->load()) {
            break;
        }
        auto file = render_job_chunk(job, chunk);
        if (!file) {
            // The caller gets only the error text and no paths, so the files already rendered have
            // to be deleted here.
            remove_chunk_files(paths);
            return std::unexpected(std::move(file.error()));
        }
        paths.push_back(std::move(*file));
    }
    return paths;
}

RenderedChunks render_speech_chunks(const std::shared_ptr<TtsManager>& manager,
                                    TtsRenderRequest request, StopFlag cancel) {
    // The voice id and trigger are copied rather than moved because the settling and the log line
    // below still read them from the request.
    const auto plan =
        plan_speech(*settings_copy(manager->app()), {.text = std::move(request.text),
                                                     .locale = std::move(request.locale),
                                                     .preferred_voice_id = request.voice_id,
                                                     .preset_id = std::move(request.preset_id),
                                                     .preset = std::move(request.preset),
                                                     .trigger = request.trigger});
    // A text that is empty once planned gives success with no files, before any runtime is checked
    // or started.
    if (plan.text.empty()) {
        return std::vector<std::filesystem::path>{};
    }
    auto settled =
        settle_chunk_job(manager, plan, request.voice_id, std::move(cancel),
                         [&](const SpeechPlan& p, const std::string& provider,
                             const std::optional<std::string>& model) {
                             return ready_runtime_for_render(*manager, p, provider, model);
                         });
    if (!settled) {
        return std::unexpected(std::move(settled.error()));
    }
    // Kept as a local and not handed to the thread, so it lives until this function returns, after
    // the answer has arrived.
    const auto usage = std::move(settled->usage);
    log::info(kLogTarget,
              "Rendering {} story chunk(s) with {} engine, voice {}, preset {}, trigger {}",
              settled->job.chunks.size(), engine_variant_name(settled->job.engine),
              debug_form(settled->job.voice_id), debug_form(settled->preset_id),
              debug_form(request.trigger));
    auto [sender, receiver] = threads::make_channel<RenderedChunks>();
    // Detached: the caller waits for the answer; the job and sender are shared pointers.
    auto started = threads::spawn_detached(
        {.name = "tts-render-chunks", .stack_size = kRenderChunksStackBytes},
        [job = std::make_shared<ChunkJob>(std::move(settled->job)),
         sender = std::make_shared<threads::Sender<RenderedChunks>>(std::move(sender))] {
            sender->send(render_job_chunks(*job));
        });
    if (!started) {
        return std::unexpected("Failed to start TTS render thread: " + started.error());
    }
    // Two layers of failure meet here: an empty answer means the thread sent nothing, while an
    // answer that did arrive may itself hold the error of a chunk.
    auto answer = receiver.recv();
    if (!answer) {
        return std::unexpected(std::string(
            "TTS render thread stopped before returning: the thread ended without an answer"));
    }
    return std::move(*answer);
}

}  // namespace wim_dax::tts
