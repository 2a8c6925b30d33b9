/*
 * Runs a microphone on a worker thread and talks to it only through channels. Opening creates the
 * channels, hands the worker its ends and waits for one report; the recorder counts as open only
 * after a success. Start sends a command without waiting, while stop, snapshot and speech runs
 * send a reply channel along and block for the answer. Closing sends a shutdown, then joins the
 * worker. The members carry no lock of their own, so calls on one recorder must not overlap unless
 * the caller orders them.
 */
#include "audio_toolkit/audio_recorder.h"

#include "audio_toolkit/input_stream.h"
#include "platform/log/log.h"

namespace wim_dax::audio_toolkit {
namespace {

constexpr std::string_view kLog = "wim_dax::audio_toolkit::audio::recorder";
constexpr std::string_view kClosedSend = "sending on a closed channel";
constexpr std::string_view kClosedReceive = "receiving on a closed channel";
// From the first key of a shortcut to its last, and a word begun with the first.
constexpr std::chrono::milliseconds kBeforeThePress{300};

// The adopted stream with its channels in place of the fresh ones, or the device opened anew.
std::expected<OpenedInput, std::string> open_or_adopt(RecorderWorkerArgs& args,
                                                      std::optional<EarlyAudio>& early) {
    if (!args.adopted) {
        return open_input_stream(*args.host, args.device, std::move(args.capture),
                                 std::move(args.stream_error_sender), args.enhancement);
    }
    auto& adopted = *args.adopted;
    // The running stream already delivers into its own channels, so the consumer must get their
    // receiving ends; the fresh ones made by the opener would stay silent.
    args.samples = std::move(adopted.samples);
    args.recycle = std::move(adopted.recycle);
    args.stream_errors = std::move(adopted.stream_errors);
    args.capture.dropped_chunks = std::move(adopted.dropped_chunks);
    // Set only on this path. For a device opened anew it stays empty, and the consumer starts with
    // no earlier sound.
    early = std::move(adopted.early);
    log::info(kLog, "Took over the microphone opened at launch ({} samples heard so far)",
              early->chunks.size());
    return with_converters({std::move(adopted.stream), adopted.sample_rate}, args.enhancement);
}

}  // namespace

void recorder_worker(RecorderWorkerArgs args) {
    std::optional<EarlyAudio> early;
    auto opened = open_or_adopt(args, early);
    const auto dropped_chunks = args.capture.dropped_chunks;
    if (!opened) {
        // A permission failure is replaced by a fixed text; other failures reach the opener in
        // their own words.
        std::string text = is_permission_error(opened.error())
                               ? std::string(kMicrophonePermissionText)
                               : std::move(opened.error());
        log::error(kLog, "{}", text);
        args.init.send(std::unexpected(std::move(text)));
        return;
    }
    // Reported before the consumer loop, which keeps this thread until the recorder is closed;
    // reporting afterwards would leave the opener waiting all that time.
    args.init.send({});
    // Lets go of the report channel, which has no further use after its single message.
    args.init = {};
    run_capture_consumer({.path = {.capture_rate = opened->sample_rate,
                                   .resampler = std::move(opened->resampler),
                                   .enhancer = std::move(opened->enhancer),
                                   .tuning = args.tuning,
                                   .voice_detector = std::move(args.voice_gate),
                                   .level_callback = std::move(args.level_callback)},
                          .samples = std::move(args.samples),
                          .recycle = std::move(args.recycle),
                          .commands = std::move(args.commands),
                          .stream_errors = std::move(args.stream_errors),
                          .dropped_chunks = dropped_chunks,
                          .stream_error_callback = std::move(args.stream_error_callback),
                          .early = std::move(early)});
    // The stream is kept outside the consumer's arguments and released only after the loop has
    // returned, so it goes on playing as long as something consumes it.
    opened->stream.reset();
}

AudioRecorder::AudioRecorder(std::shared_ptr<platform::audio::AudioHost> host,
                             RecorderConfig config)
    : host_(std::move(host)), config_(std::move(config)) {}

AudioRecorder::~AudioRecorder() {
    close();
}

std::expected<void, std::string> AudioRecorder::open(
    std::optional<platform::audio::DeviceId> device, std::optional<PreRollCapture> adopted) {
    // Both arguments are ignored in this case, and a pre-roll passed in is released on return.
    if (worker_) {
        return {};
    }
    // This happens even with an adopted stream: without a given device, a default one must exist
    // or opening fails.
    if (!device) {
        device = host_->default_input_device();
        if (!device) {
            return std::unexpected("No input device found");
        }
    }
    // Samples and recycled buffers run in opposite directions: the capture side gets the sample
    // sender and the recycle receiver, the consumer the two other ends.
    auto [sample_tx, sample_rx] = make_channel<std::vector<float>>();
    auto [recycle_tx, recycle_rx] = make_channel<std::vector<float>>();
    auto [error_tx, error_rx] = make_channel<std::string>();
    auto [command_tx, command_rx] = make_channel<RecorderCommand>();
    auto [init_tx, init_rx] = make_channel<std::expected<void, std::string>>();
    auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);

    auto args = std::make_shared<RecorderWorkerArgs>(
        RecorderWorkerArgs{.host = host_,
                           .device = *device,
                           .enhancement = config_.enhancement,
                           .capture = {std::move(sample_tx), std::move(recycle_rx), dropped},
                           .stream_error_sender = std::move(error_tx),
                           .init = std::move(init_tx),
                           .samples = std::move(sample_rx),
                           .recycle = std::move(recycle_tx),
                           .commands = std::move(command_rx),
                           .stream_errors = std::move(error_rx),
                           .voice_gate = config_.voice_gate,
                           .level_callback = config_.level_callback,
                           .stream_error_callback = config_.stream_error_callback,
                           .tuning = config_.tuning,
                           .adopted = std::move(adopted)});
    // The worker takes the arguments out at once, so they are released when its body ends.
    auto worker = threads::spawn({}, [args] { recorder_worker(std::move(*args)); });
    // Gives up this thread's reference before the wait below, so that it does not keep the
    // worker's channel ends alive.
    args.reset();
    if (!worker) {
        return std::unexpected("Failed to initialize microphone worker: " + worker.error());
    }
    // Two failures are told apart: no report at all, when the worker's end closed first, and a
    // report carrying an error text.
    auto report = init_rx.recv();
    if (!report || !*report) {
        // The worker has nothing left to do after a failure, so it is joined here. The members are
        // not yet set, which leaves the recorder closed and ready for another try.
        worker->join();
        if (!report) {
            return std::unexpected(
                fmt::format("Failed to initialize microphone worker: {}", kClosedReceive));
        }
        return std::unexpected(report->error());
    }
    commands_ = std::move(command_tx);
    device_ = std::move(device);
    worker_ = std::move(*worker);
    return {};
}

std::expected<void, std::string> AudioRecorder::start(
    std::shared_ptr<UnfinishedRecording> file,
    std::optional<std::chrono::steady_clock::time_point> pressed) {
    if (!commands_) {
        return {};
    }
    // With a key pressed at 10.0 s, sound from 9.7 s on is asked for.
    const auto since = pressed.value_or(std::chrono::steady_clock::now()) - kBeforeThePress;
    if (!commands_->send({RecorderCommand::Start{std::move(file), since}})) {
        return std::unexpected(std::string(kClosedSend));
    }
    return {};
}

// The reply sender travels inside the command, so each request has a channel of its own and
// answers cannot be mixed up. A failed send and a missing answer become different error texts,
// while a closed recorder gives a default-built reply as success.
template <typename Reply, typename Make>
std::expected<Reply, std::string> AudioRecorder::ask(Make make) {
    if (!commands_) {
        return Reply{};
    }
    auto [reply_tx, reply_rx] = make_channel<Reply>();
    if (!commands_->send({make(std::move(reply_tx))})) {
        return std::unexpected(std::string(kClosedSend));
    }
    auto answer = reply_rx.recv();
    if (!answer) {
        return std::unexpected(std::string(kClosedReceive));
    }
    return std::move(*answer);
}

std::expected<std::vector<float>, std::string> AudioRecorder::stop() {
    return stop_with(std::chrono::steady_clock::now());
}

std::expected<std::vector<float>, std::string> AudioRecorder::stop_at_once() {
    return stop_with(std::nullopt);
}

std::expected<std::vector<float>, std::string> AudioRecorder::stop_with(
    std::optional<std::chrono::steady_clock::time_point> released) {
    // The release time goes to the consumer as it is; an empty one marks a stop that does not wait
    // for the sound of now.
    return ask<std::vector<float>>([released](Sender<std::vector<float>> reply) {
        return RecorderCommand::Stop{std::move(reply), released};
    });
}

std::expected<RecordingSnapshot, std::string> AudioRecorder::snapshot(
    std::optional<std::size_t> limit) {
    return ask<RecordingSnapshot>([limit](Sender<RecordingSnapshot> reply) {
        return RecorderCommand::Snapshot{limit, std::move(reply)};
    });
}

std::expected<SpeechRuns, std::string> AudioRecorder::speech_runs(std::size_t from) {
    return ask<SpeechRuns>([from](Sender<SpeechRuns> reply) {
        return RecorderCommand::Runs{from, std::move(reply)};
    });
}

void AudioRecorder::close() {
    if (commands_) {
        // Must come before the join, since the worker leaves its loop on this command. The result
        // of sending is ignored: if the other end is already gone, only the join remains.
        commands_->send({RecorderCommand::Shutdown{}});
        commands_.reset();
    }
    if (worker_) {
        if (worker_->joinable()) {
            worker_->join();
        }
        worker_.reset();
    }
    // All three members are empty now, so a second close, such as the destructor's, finds nothing
    // to do, and open can start a new worker.
    device_.reset();
}

}  // namespace wim_dax::audio_toolkit
