#include "audio_toolkit/pre_roll.h"

#include <utility>

#include "audio_toolkit/input_stream.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::chrono::milliseconds kChunkWait{50};

std::size_t samples_in(std::chrono::milliseconds span, std::uint32_t rate) {
    return static_cast<std::size_t>(span.count()) * rate / 1000;
}

}  // namespace

std::expected<std::unique_ptr<PreRoll>, std::string> PreRoll::open(platform::audio::AudioHost& host,
                                                                   PreRollLimits limits) {
    const auto opened_at = std::chrono::steady_clock::now();
    auto device = host.default_input_device();
    if (!device) {
        return std::unexpected("No input device found");
    }
    auto [sample_tx, sample_rx] = make_channel<std::vector<float>>();
    auto [recycle_tx, recycle_rx] = make_channel<std::vector<float>>();
    auto [error_tx, error_rx] = make_channel<std::string>();
    auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto started = start_input_stream(
        host, *device, {std::move(sample_tx), std::move(recycle_rx), dropped}, std::move(error_tx));
    if (!started) {
        return std::unexpected(started.error());
    }
    const auto rate = started->sample_rate;
    std::unique_ptr<PreRoll> pre_roll(new PreRoll(
        std::move(*device), {.stream = std::move(started->stream),
                             .sample_rate = rate,
                             .early = {.chunks = ChunkRing(samples_in(limits.kept, rate)),
                                       .keep_until = opened_at + limits.lifetime},
                             .samples = std::move(sample_rx),
                             .recycle = std::move(recycle_tx),
                             .stream_errors = std::move(error_rx),
                             .dropped_chunks = std::move(dropped)}));
    pre_roll->opened_at_ = opened_at;
    auto drainer =
        threads::spawn({.name = "launch-microphone"}, [raw = pre_roll.get()] { raw->drain(); });
    if (!drainer) {
        return std::unexpected("Failed to start the early microphone's worker: " + drainer.error());
    }
    pre_roll->drainer_ = std::move(*drainer);
    return pre_roll;
}

PreRoll::PreRoll(platform::audio::DeviceId device, PreRollCapture capture)
    : device_(std::move(device)), capture_(std::move(capture)) {}

PreRoll::~PreRoll() {
    stop_draining();
}

void PreRoll::drain() {
    bool heard = false;
    while (!stop_.load()) {
        if (auto chunk = capture_->samples.recv_timeout(kChunkWait)) {
            if (!std::exchange(heard, true)) {
                log_first_audio();
            }
            capture_->early.chunks.push(std::move(*chunk));
        }
        if (std::chrono::steady_clock::now() >= capture_->early.keep_until) {
            log::info(kLog, "No dictation took the microphone opened at launch; closed it");
            capture_.reset();
            return;
        }
    }
}

// Also on the system-wide monotonic clock, so that what was said before it can be told apart.
// Said at the info level: the console's own filter is not in place yet.
void PreRoll::log_first_audio() const {
    const auto now = std::chrono::steady_clock::now();
    log::info(
        kLog,
        "The microphone opened at launch heard its first audio {} ms after it was opened "
        "(monotonic clock {} ms)",
        std::chrono::duration_cast<std::chrono::milliseconds>(now - opened_at_).count(),
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
}

void PreRoll::stop_draining() {
    stop_ = true;
    if (drainer_ && drainer_->joinable()) {
        drainer_->join();
    }
    drainer_.reset();
}

std::optional<PreRollCapture> PreRoll::hand_over() {
    stop_draining();
    return std::exchange(capture_, std::nullopt);
}

}  // namespace wim_dax::audio_toolkit
