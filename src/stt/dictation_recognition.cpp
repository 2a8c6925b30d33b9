// The recognition step of a dictation: the live session's final transcript when the realtime
// thread of this dictation delivers one, otherwise a transcription of the whole recording.
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/selected_model.h"
#include "stt/transcription_manager.h"

namespace wim_dax::stt {
namespace {

constexpr auto kFinalReplyLimit = std::chrono::seconds(120);
// Also how late a passed deadline can be noticed, since the clock is read only between two polls.
constexpr auto kReplyPoll = std::chrono::milliseconds(5);

enum class ReplyWait { Reply, TimedOut, Disconnected };

struct ReplyOutcome {
    ReplyWait kind = ReplyWait::Disconnected;
    RealtimeFinalReply reply;
};

// Waits in short steps so that the deadline is judged by the manager's clock and not by the
// channel's timer. The channel is looked at first, so a reply that is already there wins over a
// deadline that has passed.
ReplyOutcome wait_for_reply(audio_toolkit::Receiver<RealtimeFinalReply>& replies,
                            const ManagerClock& clock, ManagerClock::TimePoint deadline) {
    while (true) {
        auto reply = replies.recv_timeout(kReplyPoll);
        if (reply) {
            return {.kind = ReplyWait::Reply, .reply = std::move(*reply)};
        }
        // A closed channel can bring no reply any more, so the wait ends at once instead of
        // running to the deadline.
        if (reply.error() == audio_toolkit::RecvError::Closed) {
            return {.kind = ReplyWait::Disconnected};
        }
        if (clock.now() >= deadline) {
            return {.kind = ReplyWait::TimedOut};
        }
    }
}

}  // namespace

// Takes over the live session, checks that it belongs to this dictation and asks it for the final
// text. Each way this can fail ends in `transcribe` over the full samples, so a broken session
// costs time but not the dictation.
std::expected<TranscriptionResult, std::string> TranscriptionManager::transcribe_for_dictation(
    std::string_view binding_id, std::string_view model_id, const SharedSamples& samples,
    const settings::AppSettings& settings,
    const std::optional<std::vector<std::string>>& prompt_words) const {
    auto& state = *state_;
    const auto& clock = *state.options.clock;
    std::optional<LiveSession> session;
    {
        std::lock_guard lock(state.partial_session_mutex);
        // Taking the session out under the lock means that no second caller can finalise it, and
        // that the lock is not held during the long wait below.
        session = std::exchange(state.partial_session, std::nullopt);
    }
    auto* realtime = session ? std::get_if<RealtimeSession>(&*session) : nullptr;
    // This kind of session is only told to stop; `realtime` stays null, so the whole recording is
    // transcribed below.
    if (session && !realtime) {
        *std::get<PartialSession>(*session).stop = true;
    }
    // A session of another binding or model would answer with text that is not this dictation's,
    // so it is stopped and its worker told to abort.
    if (realtime && (realtime->binding_id != binding_id || realtime->model_id != model_id)) {
        *realtime->stop = true;
        realtime->commands.send(RealtimeAbort{});
        realtime = nullptr;
    }
    if (realtime == nullptr) {
        return transcribe(samples, settings, prompt_words);
    }

    auto [reply_sender, replies] = audio_toolkit::make_channel<RealtimeFinalReply>();
    const auto sent_at = clock.now();
    // The sender is moved into the command, leaving none here: a worker that drops it unanswered
    // closes the channel. A failed send means nobody is left to answer.
    if (!realtime->commands.send(RealtimeFinalize{std::move(reply_sender), samples})) {
        *realtime->stop = true;
        return transcribe(samples, settings, prompt_words);
    }
    // The limit runs from the moment the command was sent.
    auto outcome = wait_for_reply(replies, clock, sent_at + kFinalReplyLimit);
    const auto replied_at = clock.now();
    *realtime->stop = true;
    if (outcome.kind == ReplyWait::TimedOut) {
        realtime->commands.send(RealtimeAbort{});
        log::warn(kTranscriptionLog,
                  "Realtime STT finalization timed out; restarting the sidecar before batch "
                  "fallback");
        // The restart comes before the fallback because `transcribe` may need the same sidecar.
        // With no sidecar, or after a failed restart, the transcription is tried all the same.
        if (SidecarManager* sidecar =
                state.options.sidecar_manager ? state.options.sidecar_manager() : nullptr) {
            if (auto restarted = restart_recognition_sidecar(*sidecar); !restarted) {
                log::warn(kTranscriptionLog, "Failed to restart timed-out mlx-audio sidecar: {}",
                          restarted.error());
            }
        }
        return transcribe(samples, settings, prompt_words);
    }
    if (outcome.kind == ReplyWait::Disconnected) {
        log::warn(kTranscriptionLog, "Realtime STT finalization worker disconnected");
        return transcribe(samples, settings, prompt_words);
    }
    if (!outcome.reply) {
        log::warn(kTranscriptionLog, "Realtime STT finalization failed: {}", outcome.reply.error());
        return transcribe(samples, settings, prompt_words);
    }

    // If the clock gives no time, the previous activity stamp is kept.
    state.last_activity_ms = clock.unix_ms().value_or(state.last_activity_ms.load());
    LiveTranscript& heard = *outcome.reply;
    std::string text = finalize_transcript_text(heard.text, settings);
    // Decided on the text as it was heard, not on the finalised `text`.
    if (!keeps_segments(SegmentMode::OnRetraction, heard.text)) {
        heard.segments.clear();
    }
    // A Whisper row hears each utterance with the hints as its prompt, as a whole decode would.
    const auto model = state.options.models->get_model_info(model_id);
    const bool prompted = model && model->engine_type == models::EngineType::Whisper &&
                          prompt_words && !prompt_words->empty();
    maybe_unload_immediately("streamed transcription");
    hand_to_voice_cloning(samples, text);
    // Covers only the wait from the finalise command to the reply, not the decoding done during
    // speech: a long dictation answered after 300 ms counts as 300.
    const std::uint64_t inference_ms = elapsed_ms(sent_at, replied_at);
    log::info(kTranscriptionLog, "Transcription completed in {}ms, heard while it was spoken",
              inference_ms);
    // The samples are 16 to the millisecond, so 48000 of them make 3000 ms. `total_ms` adds the
    // work after the reply: 300 ms of waiting and 20 ms of finishing give 320.
    return TranscriptionResult{
        .text = std::move(text),
        .segments = std::move(heard.segments),
        .model_id = std::string(text::trim(settings::field::selected_model(settings))),
        .audio_ms = samples->size() / 16,
        .model_wait_ms = 0,
        .inference_ms = inference_ms,
        .total_ms = inference_ms + elapsed_ms(replied_at, clock.now()),
        .ready_at_entry = true,
        .prompt_applied = prompted};
}

}  // namespace wim_dax::stt
