#include "audio_toolkit/recording/mic_level.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::chrono::milliseconds kSpacing{32};

}  // namespace

MicLevelEmitter::MicLevelEmitter(std::shared_ptr<platform::EventSink> events,
                                 std::shared_ptr<const std::atomic<bool>> recording)
    : events_(std::move(events)), recording_(std::move(recording)) {}

void MicLevelEmitter::send_to(std::optional<std::string> window) {
    std::lock_guard lock(mutex_);
    window_ = std::move(window);
}

void MicLevelEmitter::emit(std::vector<float> levels) {
    if (!events_) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    std::optional<std::string> window;
    {
        std::lock_guard lock(mutex_);
        if (last_sent_ &&
            std::chrono::floor<std::chrono::milliseconds>(now - *last_sent_) <= kSpacing) {
            return;
        }
        last_sent_ = now;
        window = window_;
    }
    const nlohmann::json payload(levels);
    if (window && !(recording_ && recording_->load())) {
        (void)events_->emit_to(*window, "mic-level", payload);
        return;
    }
    (void)events_->emit("mic-level", payload);
}

}  // namespace wim_dax::audio_toolkit::recording
