/*
 * Carries each raw chunk through the meter and the converter, then either into the frame stage
 * while recording or into the held recent frames while idle. With an enhancer each chunk is
 * converted twice, and a short queue of plain frames pairs the two results again. Starting replays
 * the held frames into the stage; stopping drains the queued input and the converters before the
 * samples are handed out. What was handed out stays readable as speech runs until the next start.
 */
#include "audio_toolkit/capture_path.h"

#include <algorithm>
#include <mutex>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::size_t kRecordingCapacity = 160'000;  // 10 s at 16 kHz
// Plain frames kept ahead of the enhanced ones: far more than the enhancer lags behind.
constexpr std::size_t kPlainBacklog = 8;
// Idle frames held: enough for a press that reaches the recorder late, through a launch of the
// program by the desktop's binding.
constexpr std::chrono::milliseconds kRecentSpan{2000};

}  // namespace

CapturePath::CapturePath(CapturePathConfig config)
    : config_(std::move(config)),
      meter_(config_.capture_rate),
      stage_(config_.tuning, config_.voice_detector),
      recent_(kRecentSpan) {}

void CapturePath::push_chunk(std::span<const float> chunk, TimePoint arrived) {
    meter_.push_chunk(chunk, config_.level_callback);
    // The flag is passed on rather than read further down, because `stop` converts its last chunks
    // as recorded after `recording_` is already false.
    convert(chunk, recording_, arrived);
    if (recording_ && file_) {
        file_->keep_up_with(stage_.speech_samples());
    }
}

void CapturePath::convert(std::span<const float> chunk, bool recording, TimePoint arrived) {
    if (!config_.enhancer) {
        config_.resampler.push(
            chunk, [&](std::span<const float> frame) { deliver(frame, recording, {}, arrived); });
        return;
    }
    // The plain frames are queued before the enhancer sees the same chunk, so that each enhanced
    // frame finds its twin at the front. The ninth waiting frame pushes out the oldest, which
    // bounds the queue at 8 frames of 30 ms, or 240 ms.
    config_.resampler.push(chunk, [this](std::span<const float> frame) {
        plain_frames_.emplace_back(frame.begin(), frame.end());
        if (plain_frames_.size() > kPlainBacklog) {
            plain_frames_.pop_front();
        }
    });
    config_.enhancer->push(
        chunk, [&](std::span<const float> frame) { deliver_enhanced(frame, recording, arrived); });
}

void CapturePath::deliver(std::span<const float> frame, bool recording,
                          std::span<const float> plain, TimePoint arrived) {
    if (recording) {
        stage_.deliver_frame(frame, true, plain);
    } else {
        recent_.push(frame, plain, arrived);
    }
}

void CapturePath::deliver_enhanced(std::span<const float> frame, bool recording,
                                   TimePoint arrived) {
    // With no plain twin waiting, the enhanced frame stands in for it.
    if (plain_frames_.empty()) {
        deliver(frame, recording, frame, arrived);
        return;
    }
    // Moved into a local before the pop, since `deliver` gets only a span and the samples must
    // outlive it.
    const std::vector<float> plain = std::move(plain_frames_.front());
    plain_frames_.pop_front();
    deliver(frame, recording, plain, arrived);
}

void CapturePath::start(std::shared_ptr<UnfinishedRecording> file, std::optional<TimePoint> since) {
    file_ = std::move(file);
    stage_.begin_recording();
    last_runs_ = {};
    recording_ = true;
    meter_.clear();
    // The detector is shared, so it is reset under its mutex, and before the held frames are
    // delivered, so that they are not judged with state left from earlier sound.
    if (auto* detector = stage_.detector()) {
        std::lock_guard lock(detector->mutex);
        detector->detector->reset();
    }
    // Without `since` the bound is the latest time there is, so the recording begins now.
    auto recent = recent_.take_since(since.value_or(TimePoint::max()));
    for (const auto& held : recent) {
        stage_.deliver_frame(held.frame, true, held.plain);
    }
    if (!recent.empty()) {
        // 16 samples make a millisecond: 10 frames of 480 samples are 300 ms.
        log::debug(kLog, "The recording begins with {} ms heard before its start",
                   recent.size() * recent.front().frame.size() / 16);
    }
    if (file_) {
        file_->keep_up_with(stage_.speech_samples());
    }
}

std::vector<float> CapturePath::stop(Receiver<std::vector<float>>& queued) {
    recording_ = false;
    const auto now = std::chrono::steady_clock::now();
    while (auto chunk = queued.try_recv()) {
        convert(*chunk, true, now);
    }
    if (config_.enhancer) {
        // The resampler is finished first so that its last plain frames are queued when the
        // enhancer's tail asks for them. Any left over are cleared, or they would be paired with
        // later sound.
        config_.resampler.finish([this](std::span<const float> frame) {
            plain_frames_.emplace_back(frame.begin(), frame.end());
        });
        config_.enhancer->finish(
            [&](std::span<const float> frame) { deliver_enhanced(frame, true, now); });
        plain_frames_.clear();
    } else {
        config_.resampler.finish(
            [this](std::span<const float> frame) { stage_.deliver_frame(frame, true); });
    }
    auto recording = take_recording();
    // The member is emptied here, so later chunks no longer reach the finished file.
    if (auto file = std::exchange(file_, nullptr)) {
        file->finish(recording);
    }
    return recording;
}

std::vector<float> CapturePath::take_recording() {
    auto& speech = stage_.speech_samples();
    auto& fallback = stage_.fallback();
    // The runs are copied before the stage's speech is moved out. Speech wins over the fallback,
    // which is used only when no speech was kept and it was confirmed; otherwise the result and
    // its runs are empty.
    last_runs_ = {};
    if (!speech.empty()) {
        fallback.reset();
        const auto& heard = stage_.heard_samples();
        last_runs_ = {.samples = heard, .total = heard.size(), .run_starts = stage_.run_starts()};
        return std::exchange(speech, {});
    }
    if (fallback.confirmed) {
        log::warn(kLog,
                  "VAD rejected every frame; preserving audible enhanced audio for transcription");
        std::vector<float> fresh;
        fresh.reserve(kRecordingCapacity);
        auto kept = std::exchange(fallback.samples, std::move(fresh));
        fallback.reset();
        last_runs_ = {.samples = kept, .total = kept.size()};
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
    // The count is taken from the end: a limit of 16000 on 40000 samples gives the last 16000 and
    // a total of 40000.
    const std::size_t count = limit && *limit < total ? *limit : total;
    return {std::vector<float>(speech.end() - static_cast<std::ptrdiff_t>(count), speech.end()),
            total};
}

SpeechRuns CapturePath::speech_runs(std::size_t from) const {
    const auto& heard = recording_ ? stage_.heard_samples() : last_runs_.samples;
    // An offset past the end gives no samples: 500 of 300 becomes 300. The total and the run
    // starts still count from the recording's beginning, not from `from`.
    const std::size_t start = std::min(from, heard.size());
    return {.samples =
                std::vector<float>(heard.begin() + static_cast<std::ptrdiff_t>(start), heard.end()),
            .total = heard.size(),
            .run_starts = recording_ ? stage_.run_starts() : last_runs_.run_starts,
            .pause_start = recording_ ? stage_.pause_start() : std::nullopt,
            .recording = recording_};
}

}  // namespace wim_dax::audio_toolkit
