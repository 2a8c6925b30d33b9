#pragma once

// Progress of a refinement for any listener: "post-process-status" and "post-process-chunk".

#include <cstddef>
#include <optional>
#include <string_view>

#include "llm/stream_channel.h"
#include "platform/bridge/event_sink.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions {

// Room for chunks the progress task has not emitted yet; a full channel makes the client wait.
inline constexpr std::size_t kPostProcessChunkCapacity = 256;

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
    PostProcessStream(llm::StreamSender sender, threads::Thread task)
        : sender_(std::move(sender)), task_(std::move(task)) {}
    PostProcessStream(PostProcessStream&&) noexcept = default;
    PostProcessStream& operator=(PostProcessStream&&) noexcept = default;
    ~PostProcessStream() { finish(); }

    // The sender to put into the request; valid until finish().
    const llm::StreamSender* sender() const { return sender_ ? &*sender_ : nullptr; }
    // Drops the sender and waits for the progress task to emit "complete".
    void finish();

private:
    std::optional<llm::StreamSender> sender_;
    threads::Thread task_;
};

// None when the progress task cannot start (the request then goes without a stream).
std::optional<PostProcessStream> start_post_process_stream(const PostProcessEventTargets& targets);

}  // namespace wim_dax::actions
