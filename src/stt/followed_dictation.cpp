/*
 * Drives a dictation that is decoded while it is recorded. run_followed calls the body it is given
 * and logs its failure; follow_until_done hands the session to the manager, then alternates
 * between waiting for a command and letting the dictation read on. The manager's state is shared
 * with other threads, so the session's place in it is taken under its mutex.
 */
#include "stt/followed_dictation.h"

#include <variant>

#include "platform/log/log.h"

namespace wim_dax::stt {
namespace {

template <typename T>
using Result = std::expected<T, std::string>;

// Merges several lambdas into one callable whose overloads std::visit picks from by command type.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

constexpr auto kModelWaitLimit = std::chrono::seconds(120);

// Installs the follower's session as the manager's live one; false when it was stopped or
// another took the place meanwhile.
bool install(DictationFollower& follower) {
    auto& state = follower.manager.state();
    // The check and the move share one lock, so two followers cannot both find the place free. The
    // stop flag is read before the move empties the session.
    std::lock_guard lock(state.partial_session_mutex);
    if (*follower.session.stop || state.partial_session) {
        return false;
    }
    state.partial_session = std::move(follower.session);
    return true;
}

}  // namespace

SpeechRunsTap speech_runs_tap(
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> recorder) {
    // The lambda shares ownership of the recorder, so the tap may outlive the caller's pointer.
    return [recorder = std::move(recorder)](std::size_t from) {
        return recorder ? recorder->speech_runs(from) : std::nullopt;
    };
}

std::function<void(const std::string&)> partial_text_shower(const DictationFollower& follower) {
    // Captures the events alone and not the follower, so the callback does not depend on the
    // follower's lifetime.
    return [events = follower.manager.state().options.events](const std::string& text) {
        emit_partial_transcription(events, text);
    };
}

Result<void> wait_for_model_load(const DictationFollower& follower) {
    const auto& clock = *follower.manager.state().options.clock;
    if (!follower.manager.wait_for_background_load(clock.now() + kModelWaitLimit)) {
        return std::unexpected(std::string("the model load did not end in time"));
    }
    return {};
}

Result<void> follow_until_done(DictationFollower& follower, FollowedDictation& dictation) {
    // Copied first, because install moves the session, flag included, out of the follower.
    const StopFlag stop = follower.session.stop;
    if (!install(follower)) {
        return {};
    }
    while (!*stop) {
        // The timeout sets the pace: with the default poll, a pass over the recording follows 100
        // ms without a command.
        auto command = follower.commands.recv_timeout(follower.poll);
        if (command) {
            return std::visit(
                Overloaded{[&](RealtimeFinalize& finalize) -> Result<void> {
                               // A failed finish travels to the requester in the reply; the thread
                               // itself still ends without an error, so run_followed logs nothing.
                               finalize.reply.send(dictation.finish(*finalize.samples));
                               return {};
                           },
                           [](RealtimeAbort&) -> Result<void> { return {}; }},
                *command);
        }
        // No command can come any more, which ends the thread quietly; a mere timeout goes on to
        // the next pass.
        if (command.error() == audio_toolkit::RecvError::Closed) {
            return {};
        }
        if (auto followed = dictation.follow(); !followed) {
            return followed;
        }
    }
    return {};
}

void run_followed(DictationFollower& follower,
                  const std::function<Result<void>(DictationFollower&)>& body) {
    // The session moves to the manager once installed.
    const std::string binding_id = follower.session.binding_id;
    if (auto ran = body(follower); !ran) {
        log::warn(kTranscriptionLog,
                  "The recogniser could not follow the dictation of binding {}: {}. The whole "
                  "recording is decoded after it ends.",
                  binding_id, ran.error());
    }
}

}  // namespace wim_dax::stt
