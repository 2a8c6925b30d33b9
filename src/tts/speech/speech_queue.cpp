#include "tts/speech/speech_queue.h"

#include <memory>

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::tts {
namespace {

class QueuePlace {
public:
    explicit QueuePlace(FifoSemaphore& queue) : queue_(queue), taken_(queue_.acquire()) {}
    ~QueuePlace() {
        if (taken_) {
            queue_.release();
        }
    }
    QueuePlace(const QueuePlace&) = delete;
    QueuePlace& operator=(const QueuePlace&) = delete;
    bool taken() const { return taken_; }

private:
    FifoSemaphore& queue_;
    bool taken_;
};

}  // namespace

bool FifoSemaphore::acquire() {
    std::unique_lock lock(mutex_);
    const auto ticket = next_ticket_++;
    changed_.wait(lock, [&] { return closed_ || (ticket == serving_ && permits_ > 0); });
    if (closed_) {
        return false;
    }
    --permits_;
    ++serving_;
    changed_.notify_all();
    return true;
}

void FifoSemaphore::release() {
    {
        std::lock_guard lock(mutex_);
        ++permits_;
    }
    changed_.notify_all();
}

void FifoSemaphore::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

FifoSemaphore& tts_command_queue() {
    static FifoSemaphore queue(kTtsCommandPlaces);
    return queue;
}

void close_tts_command_queue() {
    tts_command_queue().close();
}

SpeechCommandResult run_speech_command(std::string_view thread_name,
                                       std::function<SpeechCommandResult()> work) {
    auto place = std::make_shared<QueuePlace>(tts_command_queue());
    if (!place->taken()) {
        return std::unexpected(std::string("TTS command queue is unavailable."));
    }
    auto [sender, receiver] = threads::make_channel<SpeechCommandResult>();
    // Detached: the work and its sender are the thread's own; the caller waits for the answer.
    // The place belongs to the command thread, not to the caller: a caller that stops waiting
    // never frees it while the command still runs. A thread that cannot start drops it here.
    auto started = threads::spawn_detached(
        {.name = std::string(thread_name), .stack_size = kTtsCommandStackBytes},
        [sender = std::move(sender), work = std::move(work), place]() mutable {
            auto result = work();
            place.reset();
            sender.send(std::move(result));
        });
    place.reset();
    if (!started) {
        return std::unexpected("Failed to start TTS command thread: " + started.error());
    }
    auto answer = receiver.recv();
    if (!answer) {
        return std::unexpected(
            std::string("TTS command thread stopped before returning a result."));
    }
    return std::move(*answer);
}

}  // namespace wim_dax::tts
