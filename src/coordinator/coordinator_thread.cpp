/*
 * Runs a CoordinatorLoop on its own thread and feeds it through a channel, so messages sent from
 * several threads are handled one at a time. The public methods just queue a message and return
 * before the loop has acted on it. The destructor drops the sender, which lets recv() run dry and
 * the thread finish.
 */
#include "coordinator/coordinator_thread.h"

#include <exception>
#include <thread>

#include "platform/log/log.h"
#include "platform/threads/thread.h"

namespace wim_dax::coordinator {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::transcription_coordinator";
constexpr std::string_view kChannelClosed = "Transcription coordinator channel closed";

// An exception out of handle() ends the while loop, not just the one message: the coordinator does
// not resume, and later sends fail once the receiver is gone.
void run_coordinator(CoordinatorLoop& loop, threads::Receiver<CoordinatorInput>& inputs) {
    try {
        while (auto input = inputs.recv()) {
            loop.handle(*input);
        }
        log::debug(kLogTarget, "Transcription coordinator exited");
    } catch (const std::exception& error) {
        log::error(kLogTarget, "Transcription coordinator panicked: {}", error.what());
    } catch (...) {
        log::error(kLogTarget, "Transcription coordinator panicked: {}", "unknown failure");
    }
}

}  // namespace

std::expected<std::shared_ptr<ChannelTranscriptionCoordinator>, std::string>
ChannelTranscriptionCoordinator::create(CoordinatorOptions options) {
    auto [sender, receiver] = threads::make_channel<CoordinatorInput>();
    auto inputs = std::make_shared<threads::Receiver<CoordinatorInput>>(std::move(receiver));
    auto loop = std::make_shared<CoordinatorLoop>(std::move(options));
    // Shared with the thread, because a detached thread can outlive the coordinator that holds the
    // other reference.
    auto loop_thread = std::make_shared<std::atomic<std::thread::id>>();
    auto started = threads::spawn({.stack_size = kCoordinatorStackSize},
                                  [inputs, loop, loop_thread]() mutable {
                                      // Stored before the first message is handled, so that a step
                                      // which drops the last reference to the coordinator is
                                      // recognised in the destructor.
                                      loop_thread->store(std::this_thread::get_id());
                                      run_coordinator(*loop, *inputs);
                                      // Ends the channel before the thread does.
                                      inputs.reset();
                                      loop.reset();
                                  });
    // No coordinator exists yet at this point, so its destructor never has to join a thread that
    // was not started.
    if (!started) {
        return std::unexpected(started.error());
    }
    return std::shared_ptr<ChannelTranscriptionCoordinator>(new ChannelTranscriptionCoordinator(
        std::move(sender), std::move(*started), std::move(loop_thread)));
}

ChannelTranscriptionCoordinator::~ChannelTranscriptionCoordinator() {
    // Must come before the join: while a sender exists, recv() keeps waiting and the join would
    // not return.
    sender_ = {};
    // A step of the loop that lets go of the coordinator cannot wait for its own thread.
    if (loop_thread_->load() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

bool ChannelTranscriptionCoordinator::send(CoordinatorInput input) const {
    if (sender_.send(std::move(input))) {
        return true;
    }
    log::warn(kLogTarget, "{}", kChannelClosed);
    return false;
}

void ChannelTranscriptionCoordinator::send_input(std::string_view binding_id,
                                                 std::string_view shortcut_label, bool pressed,
                                                 bool push_to_talk) {
    send(CoordinatorPress{std::string(binding_id), std::string(shortcut_label), pressed,
                          push_to_talk});
}

// The flag is ignored, since the loop judges by its own stage. A closed channel goes back to the
// caller instead of into the log.
std::expected<void, std::string> ChannelTranscriptionCoordinator::notify_cancelled(bool) {
    if (!sender_.send(CoordinatorCancel{})) {
        return std::unexpected(std::string(kChannelClosed));
    }
    return {};
}

void ChannelTranscriptionCoordinator::notify_processing_finished() {
    send(CoordinatorProcessingFinished{});
}

}  // namespace wim_dax::coordinator
