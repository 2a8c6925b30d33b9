/*
 * Brings samples to the output rate where needed and cuts them into equal frames. push gathers
 * input into whole chunks, run_engine converts each one, and frame slices the result; when the
 * rates match, push goes straight to frame. Remainders wait in the two pending buffers between
 * calls, so finish must end a pass for the tail to be delivered.
 */
#include "audio_toolkit/framing_resampler.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::resampler";

// Output rate times the duration, rounded to the nearest sample with halves away from zero.
std::uint64_t samples_per_frame(std::uint32_t rate, std::chrono::milliseconds duration) {
    // A negative duration counts as 0, which create then rejects; cast directly, it would turn
    // into a huge number.
    const auto ms = static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
    // Adding 500 before the division rounds: 11,025 Hz for 30 ms is 330.75 and gives 331, while
    // 16,000 Hz gives exactly 480.
    return (static_cast<std::uint64_t>(rate) * ms + 500) / 1000;
}

}  // namespace

std::expected<FramingResampler, std::string> FramingResampler::create(
    std::uint32_t input_rate, std::uint32_t output_rate, std::chrono::milliseconds frame_duration,
    std::size_t chunk_size) {
    const std::uint64_t frame_len = samples_per_frame(output_rate, frame_duration);
    // With a length of 0 the loop in frame would take nothing on each turn and never end.
    if (frame_len == 0) {
        return std::unexpected(std::string("frame duration too short for output sample rate"));
    }
    std::optional<platform::audio::ResamplerEngine> engine;
    // Equal rates leave the engine empty, and that emptiness is what push and finish test to
    // bypass conversion.
    if (input_rate != output_rate) {
        auto made = platform::audio::ResamplerEngine::create(input_rate, output_rate);
        if (!made) {
            return std::unexpected(fmt::format("Failed to create resampler ({} Hz -> {} Hz): {}",
                                               input_rate, output_rate, made.error()));
        }
        engine = std::move(*made);
    }
    // A chunk size of 0 is raised to 1 so that the loop in push can advance.
    return FramingResampler(std::move(engine), std::max<std::size_t>(chunk_size, 1),
                            static_cast<std::size_t>(frame_len));
}

FramingResampler::FramingResampler(std::optional<platform::audio::ResamplerEngine> engine,
                                   std::size_t chunk_size, std::size_t frame_len)
    : engine_(std::move(engine)), chunk_size_(chunk_size), frame_len_(frame_len) {
    pending_input_.reserve(chunk_size_);
    pending_frame_.reserve(frame_len_);
}

void FramingResampler::push(std::span<const float> samples, const FrameSink& sink) {
    if (!engine_) {
        frame(samples, sink);
        return;
    }
    while (!samples.empty()) {
        // With chunks of 1,024 and 100 samples pending, a push of 1,500 takes 924, runs the
        // engine, and leaves 576 for the next call.
        const std::size_t take = std::min(chunk_size_ - pending_input_.size(), samples.size());
        pending_input_.insert(pending_input_.end(), samples.begin(), samples.begin() + take);
        samples = samples.subspan(take);
        if (pending_input_.size() == chunk_size_) {
            run_engine(sink);
        }
    }
}

void FramingResampler::finish(const FrameSink& sink) {
    // The input is flushed before the partial frame, since the engine's output still has to pass
    // through that frame. Zeros fill the chunk because the engine is given full chunks only.
    if (engine_ && !pending_input_.empty()) {
        pending_input_.resize(chunk_size_, 0.0f);
        run_engine(sink);
    }
    if (failed_chunks_ > 0) {
        log::error(kLog, "Resampler dropped {} audio chunk(s) during this pass", failed_chunks_);
    }
    if (!pending_frame_.empty()) {
        pending_frame_.resize(frame_len_, 0.0f);
        sink(pending_frame_);
        pending_frame_.clear();
    }
}

void FramingResampler::run_engine(const FrameSink& sink) {
    const auto done = engine_->process(pending_input_, engine_output_);
    // Cleared on failure too, so the chunk is dropped. Left full, the buffer would make push take
    // nothing and offer the same chunk again.
    pending_input_.clear();
    if (done) {
        frame(engine_output_, sink);
        return;
    }
    // Only the first failure is logged with its cause; later ones are counted and reported as a
    // total by finish.
    if (failed_chunks_ == 0) {
        log::error(kLog,
                   "Resampler failed to process an audio chunk; captured audio will be "
                   "truncated: {}",
                   done.error());
    }
    ++failed_chunks_;
}

void FramingResampler::frame(std::span<const float> samples, const FrameSink& sink) {
    while (!samples.empty()) {
        const std::size_t take = std::min(frame_len_ - pending_frame_.size(), samples.size());
        pending_frame_.insert(pending_frame_.end(), samples.begin(), samples.begin() + take);
        samples = samples.subspan(take);
        if (pending_frame_.size() == frame_len_) {
            // The sink sees a view of the buffer that is emptied right after, so it must copy
            // whatever it wants to keep.
            sink(pending_frame_);
            pending_frame_.clear();
        }
    }
}

}  // namespace wim_dax::audio_toolkit
