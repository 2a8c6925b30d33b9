#include "tts/speech/speech_queue.h"

#include "platform/threads/channel.h"
#include "platform/threads/thread.h"

namespace wim_dax::tts {
namespace {

class QueuePlace {
public:
    explicit QueuePlace(FifoSemaphore& queue) : queue_(queue) { queue_.acquire(); }
    ~QueuePlace() { queue_.release(); }
    QueuePlace(const QueuePlace&) = delete;
    QueuePlace& operator=(const QueuePlace&) = delete;

private:
    FifoSemaphore& queue_;
};

}  // namespace

void FifoSemaphore::acquire() {
    std::unique_lock lock(mutex_);
    const auto ticket = next_ticket_++;
    changed_.wait(lock, [&] { return ticket == serving_ && permits_ > 0; });
    --permits_;
    ++serving_;
    changed_.notify_all();
}

void FifoSemaphore::release() {
    {
        std::lock_guard lock(mutex_);
        ++permits_;
    }
    changed_.notify_all();
}

FifoSemaphore& tts_command_queue() {
    static FifoSemaphore queue(kTtsCommandPlaces);
    return queue;
}

SpeechCommandResult run_speech_command(std::string_view thread_name,
                                       std::function<SpeechCommandResult()> work) {
    QueuePlace place(tts_command_queue());
    auto [sender, receiver] = threads::make_channel<SpeechCommandResult>();
    auto started = threads::spawn_detached(
        {.name = std::string(thread_name), .stack_size = kTtsCommandStackBytes},
        [sender = std::move(sender), work = std::move(work)] { sender.send(work()); });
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
