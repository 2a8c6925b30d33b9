/*
 * Sends refinement progress to the event sinks, either as single events or as a stream with its
 * own task. A stream is a channel: whoever holds the sender puts chunks in, and the spawned task
 * takes them out and emits them until the channel closes.
 */
#include "actions/post_process_events.h"

#include <memory>
#include <string>

#include "platform/log/log.h"

namespace wim_dax::actions {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions::post_process";

// Either sink may be null. The result of emit is dropped, so a sink that fails neither stops the
// refinement nor keeps the other sink from being tried.
void emit_everywhere(const PostProcessEventTargets& targets, std::string_view event,
                     std::string_view text) {
    const nlohmann::json payload = std::string(text);
    if (targets.all != nullptr) {
        (void)targets.all->emit(event, payload);
    }
    if (targets.recording_overlay != nullptr) {
        (void)targets.recording_overlay->emit(event, payload);
    }
}

}  // namespace

void emit_post_process_status(const PostProcessEventTargets& targets, std::string_view status) {
    emit_everywhere(targets, "post-process-status", status);
}

void emit_post_process_chunk(const PostProcessEventTargets& targets, std::string_view chunk) {
    emit_everywhere(targets, "post-process-chunk", chunk);
}

void PostProcessStream::finish() {
    // The sender must go before the join: the task leaves its loop only when receive() gives none,
    // so joining first could wait forever. A second call finds nothing left to do.
    sender_.reset();
    if (task_.joinable()) {
        task_.join();
    }
}

std::optional<PostProcessStream> start_post_process_stream(const PostProcessEventTargets& targets) {
    auto [sender, receiver] = llm::make_stream_channel(kPostProcessChunkCapacity);
    // Sent before the task exists, so that "streaming" comes ahead of the first chunk.
    emit_post_process_status(targets, "streaming");
    // Shared, as the task's function must be copyable.
    auto shared = std::make_shared<llm::StreamReceiver>(std::move(receiver));
    // The task copies the targets, but these are bare pointers: the sinks must outlive the task.
    auto task = threads::spawn({}, [targets, receiver = std::move(shared)] {
        while (std::optional<std::string> chunk = receiver->receive()) {
            emit_post_process_chunk(targets, *chunk);
        }
        emit_post_process_status(targets, "complete");
    });
    if (!task) {
        log::warn(kLogTarget, "Failed to start the post-process progress task: {}", task.error());
        // Closes the "streaming" already announced, as no task will do it.
        emit_post_process_status(targets, "complete");
        return std::nullopt;
    }
    return PostProcessStream(std::move(sender), std::move(*task));
}

}  // namespace wim_dax::actions
