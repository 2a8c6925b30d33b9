#include "audio_toolkit/recording/mic_level.h"

namespace wim_dax::audio_toolkit::recording {
namespace {

constexpr std::chrono::milliseconds kSpacing{32};

}  // namespace

MicLevelEmitter::MicLevelEmitter(std::shared_ptr<platform::EventSink> events)
    : events_(std::move(events)) {}

void MicLevelEmitter::emit(std::vector<float> levels) {
    if (!events_) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (last_sent_ &&
            std::chrono::floor<std::chrono::milliseconds>(now - *last_sent_) <= kSpacing) {
            return;
        }
        last_sent_ = now;
    }
    (void)events_->emit("mic-level", nlohmann::json(levels));
}

}  // namespace wim_dax::audio_toolkit::recording
