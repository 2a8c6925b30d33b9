#pragma once

// The one queue every speech command passes: six places, served in arrival order. A command
// holds its place while its worker thread runs and until it has answered.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::tts {

inline constexpr std::size_t kTtsCommandPlaces = 6;
inline constexpr std::size_t kTtsCommandStackBytes = 64 * 1024 * 1024;

// A counting semaphore whose waiters get their permits first come, first served. Once closed
// it grants nothing more, and those still waiting are turned away.
class FifoSemaphore {
public:
    explicit FifoSemaphore(std::size_t permits) : permits_(permits) {}
    // False when the semaphore is closed, before or while waiting.
    [[nodiscard]] bool acquire();
    void release();
    void close();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t permits_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    bool closed_ = false;
};

FifoSemaphore& tts_command_queue();
// At shutdown: every speech command after this answers "TTS command queue is unavailable.".
// Commands already running finish.
void close_tts_command_queue();

using SpeechCommandResult = std::expected<void, std::string>;

// Waits for a place, runs `work` on a new thread named `thread_name` with a 64 MiB stack and
// blocks until it answers.
SpeechCommandResult run_speech_command(std::string_view thread_name,
                                       std::function<SpeechCommandResult()> work);

// As run_speech_command, for a job that answers a value.
template <typename T>
std::expected<T, std::string> run_tts_command(std::string_view thread_name,
                                              std::function<std::expected<T, std::string>()> job) {
    auto value = std::make_shared<std::optional<T>>();
    auto done = run_speech_command(thread_name, [value, job = std::move(job)] {
        auto result = job();
        if (!result) {
            return SpeechCommandResult(std::unexpected(std::move(result.error())));
        }
        *value = std::move(*result);
        return SpeechCommandResult();
    });
    if (!done) {
        return std::unexpected(std::move(done.error()));
    }
    return std::move(**value);
}

}  // namespace wim_dax::tts
