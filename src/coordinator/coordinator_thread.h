#pragma once

// The transcription coordinator: the sending end of an unbounded channel whose one receiver is
// the coordinator thread (detached, 2 MiB stack), which runs the loop until every sender is gone
// or the loop fails.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "actions/dictation/transcription_coordinator.h"
#include "coordinator/coordinator_loop.h"
#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::coordinator {

inline constexpr std::size_t kCoordinatorStackSize = 2 * 1024 * 1024;

class ChannelTranscriptionCoordinator final : public actions::TranscriptionCoordinator {
public:
    // Starts the thread; fails with the system's reason when it cannot be made.
    static std::expected<std::shared_ptr<ChannelTranscriptionCoordinator>, std::string> create(
        CoordinatorOptions options);
    // Ends the channel and joins the thread once it has handled what was sent before.
    ~ChannelTranscriptionCoordinator() override;

    void send_input(std::string_view binding_id, std::string_view shortcut_label, bool pressed,
                    bool push_to_talk) override;
    std::expected<void, std::string> notify_cancelled(bool recording_was_active) override;
    void notify_processing_finished() override;

private:
    ChannelTranscriptionCoordinator(threads::Sender<CoordinatorInput> sender,
                                    threads::Thread thread,
                                    std::shared_ptr<std::atomic<std::thread::id>> loop_thread)
        : sender_(std::move(sender)),
          thread_(std::move(thread)),
          loop_thread_(std::move(loop_thread)) {}

    // False (logged) when the coordinator has ended.
    bool send(CoordinatorInput input) const;

    threads::Sender<CoordinatorInput> sender_;
    threads::Thread thread_;
    std::shared_ptr<std::atomic<std::thread::id>> loop_thread_;  // set once the loop runs
};

}  // namespace wim_dax::coordinator
