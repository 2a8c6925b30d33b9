#pragma once

// Progress of a refinement for any listener: "post-process-status" and "post-process-chunk".

#include <optional>
#include <string_view>

#include "actions/chunk_channel.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions {

// Where progress goes: every window, and the recording overlay once more when it exists.
struct PostProcessEventTargets {
    platform::EventSink* all = nullptr;
    platform::EventSink* recording_overlay = nullptr;
};

void emit_post_process_status(const PostProcessEventTargets& targets, std::string_view status);
void emit_post_process_chunk(const PostProcessEventTargets& targets, std::string_view chunk);

// One request's stream: "streaming", its chunks, then "complete" once the sender is gone.
class PostProcessStream {
public:
    PostProcessStream(ChunkSender sender, threads::Thread task)
        : sender_(std::move(sender)), task_(std::move(task)) {}
    PostProcessStream(PostProcessStream&&) noexcept = default;
    PostProcessStream& operator=(PostProcessStream&&) noexcept = default;
    ~PostProcessStream() { finish(); }

    // The sender to put into the request; valid until finish().
    ChunkSender* sender() { return sender_ ? &*sender_ : nullptr; }
    // Drops the sender and waits for the progress task to emit "complete".
    void finish();

private:
    std::optional<ChunkSender> sender_;
    threads::Thread task_;
};

// None when the progress task cannot start (the request then goes without a stream).
std::optional<PostProcessStream> start_post_process_stream(const PostProcessEventTargets& targets);

}  // namespace wim_dax::actions
