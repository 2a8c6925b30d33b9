#include "audio_toolkit/capture_path.h"

#include <mutex>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::size_t kRecordingCapacity = 160'000;  // 10 s at 16 kHz

}  // namespace

CapturePath::CapturePath(CapturePathConfig config)
    : config_(std::move(config)),
      meter_(config_.capture_rate),
      stage_(config_.tuning, config_.voice_detector) {}

void CapturePath::push_chunk(std::span<const float> chunk) {
    meter_.push_chunk(chunk, config_.level_callback);
    convert(chunk, recording_);
    if (recording_ && file_) {
        file_->keep_up_with(stage_.speech_samples());
    }
}

void CapturePath::convert(std::span<const float> chunk, bool recording) {
    const FrameSink deliver = [this, recording](std::span<const float> frame) {
        stage_.deliver_frame(frame, recording);
    };
    if (config_.enhancer) {
        config_.enhancer->push(chunk, deliver);
    } else {
        config_.resampler.push(chunk, deliver);
    }
}

void CapturePath::start(std::shared_ptr<UnfinishedRecording> file) {
    file_ = std::move(file);
    stage_.speech_samples().clear();
    stage_.fallback().reset();
    recording_ = true;
    meter_.clear();
    if (auto* detector = stage_.detector()) {
        std::lock_guard lock(detector->mutex);
        detector->detector->reset();
    }
}

std::vector<float> CapturePath::stop(Receiver<std::vector<float>>& queued) {
    recording_ = false;
    while (auto chunk = queued.try_recv()) {
        convert(*chunk, true);
    }
    const FrameSink deliver = [this](std::span<const float> frame) {
        stage_.deliver_frame(frame, true);
    };
    if (config_.enhancer) {
        config_.enhancer->finish(deliver);
    } else {
        config_.resampler.finish(deliver);
    }
    auto recording = take_recording();
    if (auto file = std::exchange(file_, nullptr)) {
        file->finish(recording);
    }
    return recording;
}

std::vector<float> CapturePath::take_recording() {
    auto& speech = stage_.speech_samples();
    auto& fallback = stage_.fallback();
    if (!speech.empty()) {
        fallback.reset();
        return std::exchange(speech, {});
    }
    if (fallback.confirmed) {
        log::warn(kLog,
                  "VAD rejected every frame; preserving audible enhanced audio for transcription");
        std::vector<float> fresh;
        fresh.reserve(kRecordingCapacity);
        auto kept = std::exchange(fallback.samples, std::move(fresh));
        fallback.reset();
        return kept;
    }
    fallback.reset();
    return {};
}

RecordingSnapshot CapturePath::snapshot(std::optional<std::size_t> limit) const {
    if (!recording_) {
        return {{}, 0};
    }
    const auto& speech = stage_.speech_samples();
    const std::size_t total = speech.size();
    const std::size_t count = limit && *limit < total ? *limit : total;
    return {std::vector<float>(speech.end() - static_cast<std::ptrdiff_t>(count), speech.end()),
            total};
}

}  // namespace wim_dax::audio_toolkit
