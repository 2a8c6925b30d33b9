/*
 * Runs the capture consumer loop on a thread of its own and plays the roles of the capture
 * callback and the recorder around it. Chunks go in through one channel and their emptied lists
 * come back through another, which tells the test how far the loop has got. Start, Stop, Snapshot
 * and Shutdown travel through a command channel, with replies on channels made for each request.
 * Level meters and stream errors come out through callbacks on the loop's thread. Tests therefore
 * wait for a recycled list or a reply before they check a result.
 */
#include "audio_toolkit/capture_consumer.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include <thread>

#include <gtest/gtest.h>

#include "audio_toolkit/vad_smoother.h"
#include "platform/threads/thread.h"
#include "support/log_capture.h"
#include "test_signals.h"

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;
using audio_test::LoudnessDetector;
using audio_test::ScriptedDetector;

// The defaults give a 44.1 kHz stream without enhancement. A null detector turns the voice gate
// off, so the recording keeps its silence too.
struct PathOptions {
    std::uint32_t rate = 44100;
    bool enhance = false;
    std::shared_ptr<SharedVoiceDetector> detector;
    CaptureTuning tuning = capture_tuning(AcousticProfile::Normal);
};

CapturePathConfig path_config(const PathOptions& options) {
    // Frames of 30 ms at 16 kHz are 480 samples, the unit in which the tests below count.
    auto resampler = FramingResampler::create(options.rate, 16000, 30ms, 1024);
    EXPECT_TRUE(resampler.has_value()) << resampler.error();
    std::optional<LiveEnhancer> enhancer;
    if (options.enhance) {
        auto made = LiveEnhancer::create(options.rate, 16000, EnhancementModel::Rnnoise);
        EXPECT_TRUE(made.has_value()) << made.error();
        enhancer = std::move(*made);
    }
    return {.capture_rate = options.rate,
            .resampler = std::move(*resampler),
            .enhancer = std::move(enhancer),
            .tuning = options.tuning,
            .voice_detector = options.detector};
}

// The consumer loop on its own thread, fed like the capture callback feeds it.
class Consumer {
public:
    // Makes the four channels, keeps the ends that the callback and the recorder would hold, and
    // moves the other ends into the loop's arguments.
    explicit Consumer(const PathOptions& options) {
        auto [sample_tx, sample_rx] = make_channel<std::vector<float>>();
        auto [recycle_tx, recycle_rx] = make_channel<std::vector<float>>();
        auto [command_tx, command_rx] = make_channel<RecorderCommand>();
        auto [error_tx, error_rx] = make_channel<std::string>();
        samples_ = std::move(sample_tx);
        recycled_ = std::move(recycle_rx);
        commands_ = std::move(command_tx);
        errors_ = std::move(error_tx);
        CaptureConsumerArgs args{.path = path_config(options),
                                 .samples = std::move(sample_rx),
                                 .recycle = std::move(recycle_tx),
                                 .commands = std::move(command_rx),
                                 .stream_errors = std::move(error_rx),
                                 .dropped_chunks = dropped_,
                                 .stream_error_callback = [this](std::string text) {
                                     // This callback and the level callback below run on the
                                     // loop's thread while the test's thread may be reading, hence
                                     // the lock.
                                     std::lock_guard lock(mutex_);
                                     forwarded_errors_.push_back(std::move(text));
                                 }};
        args.path.level_callback = [this](std::vector<float> levels) {
            std::lock_guard lock(mutex_);
            levels_.push_back(std::move(levels));
        };
        // The arguments travel in a shared_ptr, which keeps the closure copyable; they are moved
        // out when the thread runs it.
        auto thread = threads::spawn(
            {.name = "capture-test"},
            [args = std::make_shared<CaptureConsumerArgs>(std::move(args))]() mutable {
                run_capture_consumer(std::move(*args));
            });
        EXPECT_TRUE(thread.has_value());
        thread_.emplace(std::move(*thread));
    }

    // Both callbacks point into this object, so the loop must have ended before the members go.
    // After a test that has already joined, the join here does nothing.
    ~Consumer() {
        commands_.send({RecorderCommand::Shutdown{}});
        join();
    }

    // Queues the signal in chunks; with `wait`, returns once the loop has taken every chunk.
    void feed(std::span<const float> signal, std::size_t chunk, bool wait = true) {
        // Counts the chunks sent, the last of which may be shorter, because each one taken sends
        // one list back.
        std::size_t sent = 0;
        for (std::size_t at = 0; at < signal.size(); at += chunk) {
            const auto piece = signal.subspan(at, std::min(chunk, signal.size() - at));
            samples_.send({piece.begin(), piece.end()});
            ++sent;
        }
        // Lists left over from an earlier call with `wait` off would be counted here as well and
        // end the wait too soon, so do not follow such a call with a waiting one on the same
        // Consumer.
        for (std::size_t i = 0; wait && i < sent; ++i) {
            ASSERT_TRUE(recycled_.recv_timeout(10s).has_value()) << "chunk " << i << " not taken";
        }
    }

    // Start, confirmed by a snapshot's reply, so later chunks belong to the recording.
    void start(std::optional<std::chrono::steady_clock::time_point> since = std::nullopt) {
        commands_.send({RecorderCommand::Start{nullptr, since}});
        // Commands are served in the order they were sent, so an answer to this one means that the
        // start has taken effect.
        snapshot();
    }

    // A stop that ends with the sound heard at `released`; the reply comes on the receiver.
    Receiver<std::vector<float>> stop_at(std::chrono::steady_clock::time_point released) {
        // Returns without waiting, so a test can still feed chunks while the loop holds the stop
        // back.
        auto [reply, result] = make_channel<std::vector<float>>();
        commands_.send({RecorderCommand::Stop{std::move(reply), released}});
        return std::move(result);
    }

    // Blocks until the loop replies. Once the loop has ended, the reply's sender is dropped unused
    // and the result is nullopt.
    std::optional<std::vector<float>> stop() {
        auto [reply, result] = make_channel<std::vector<float>>();
        commands_.send({RecorderCommand::Stop{std::move(reply)}});
        return result.recv();
    }

    // Gives the last `limit` samples of the running recording, or the whole of it without a limit,
    // together with its full length.
    RecordingSnapshot snapshot(std::optional<std::size_t> limit = std::nullopt) {
        auto [reply, result] = make_channel<RecordingSnapshot>();
        commands_.send({RecorderCommand::Snapshot{limit, std::move(reply)}});
        auto answer = result.recv();
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(RecordingSnapshot{});
    }

    void send(RecorderCommand command) { commands_.send(std::move(command)); }
    void report_error(std::string text) { errors_.send(std::move(text)); }
    // Assigning an empty sender destroys the old one, which closes the channel as the end of a
    // stream does.
    void close_samples() { samples_ = {}; }
    // Stands in for the capture callback, which counts its failed sends in this same shared
    // atomic.
    void set_dropped(std::uint64_t count) { dropped_->store(count); }
    // May be called more than once: a thread that has been joined is no longer joinable.
    void join() {
        if (thread_ && thread_->joinable()) {
            thread_->join();
        }
    }

    // Returns a copy made under the lock, since the loop may add to the list at any moment.
    std::vector<std::vector<float>> levels() {
        std::lock_guard lock(mutex_);
        return levels_;
    }
    std::vector<std::string> forwarded_errors() {
        std::lock_guard lock(mutex_);
        return forwarded_errors_;
    }

private:
    Sender<std::vector<float>> samples_;
    Receiver<std::vector<float>> recycled_;
    Sender<RecorderCommand> commands_;
    Sender<std::string> errors_;
    std::shared_ptr<std::atomic<std::uint64_t>> dropped_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    // Guards levels_ and forwarded_errors_, the two lists that the loop's thread writes and the
    // test's thread reads.
    std::mutex mutex_;
    std::vector<std::vector<float>> levels_;
    std::vector<std::string> forwarded_errors_;
    std::optional<threads::Thread> thread_;
};

// The smoother around the loudness detector adds the frames kept before and after a run of sound;
// a bare detector would give only the loud frames themselves.
std::shared_ptr<SharedVoiceDetector> smoothed_loudness() {
    return std::make_shared<SharedVoiceDetector>(std::make_unique<VadSmoother>(
        std::make_unique<LoudnessDetector>(), vad_tuning(AcousticProfile::Normal)));
}

TEST(CaptureConsumer, ToneBetweenSilencesKeepsTheToneWithPreRollAndHangover) {
    Consumer consumer({.rate = 44100, .detector = smoothed_loudness()});
    consumer.start();
    const auto before = audio_test::silence(0.6, 44100);
    const auto tone = audio_test::tone(440.0, 1.0, 44100);
    const auto after = audio_test::silence(0.6, 44100);
    // 441 samples are 10 ms at this rate, so it takes about three chunks to fill one frame.
    consumer.feed(before, 441);
    EXPECT_EQ(consumer.snapshot().second, 0u) << "silence alone is not kept";
    consumer.feed(tone, 441);
    consumer.feed(after, 441);

    const auto [all, total] = consumer.snapshot();
    const auto [last, same_total] = consumer.snapshot(1000);
    EXPECT_EQ(all.size(), total);
    EXPECT_EQ(same_total, total);
    ASSERT_EQ(last.size(), 1000u);
    EXPECT_TRUE(std::equal(last.begin(), last.end(), all.end() - 1000));
    // A limit beyond the end gives what there is, with no padding and no error.
    EXPECT_EQ(consumer.snapshot(total + 5).first.size(), total);

    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, all) << "the silence after the hangover adds nothing at stop";
    ASSERT_EQ(kept->size() % 480, 0u);
    // One second of tone is 33.3 frames; the run adds 14 frames of pre-roll and 15 of hangover.
    const std::size_t frames = kept->size() / 480;
    // The sum allows 61 to 64 frames, one to spare at either end, because the tone does not start
    // or stop on a frame boundary.
    EXPECT_GE(frames, 33u + 14 + 15 - 1);
    EXPECT_LE(frames, 34u + 14 + 15 + 1);
    // Only 13 of the 14 frames of pre-roll are checked, as the last one may already hold the
    // beginning of the tone.
    EXPECT_LT(audio_test::rms(std::span(*kept).first(13 * 480)), 1e-3) << "pre-roll is silence";
    // Frames 20 to 39 lie well inside the tone, which begins after the pre-roll and runs for some
    // 33 frames.
    EXPECT_NEAR(audio_test::rms(std::span(*kept).subspan(20 * 480, 20 * 480)), 0.5 / std::sqrt(2.0),
                0.02);
    EXPECT_EQ(consumer.snapshot(), (RecordingSnapshot{{}, 0})) << "idle after stop";
}

TEST(CaptureConsumer, EveryChunkIsMeteredWhetherRecordingOrNot) {
    Consumer consumer({.rate = 44100});
    // 0.2 s are 8820 samples or 20 chunks, fed before the recording starts and again after it.
    consumer.feed(audio_test::silence(0.2, 44100), 441);
    consumer.start();
    consumer.feed(audio_test::tone(1000.0, 0.2, 44100), 441);
    const auto levels = consumer.levels();
    // 441-sample chunks: a vector on every second chunk. 20 chunks each way.
    ASSERT_EQ(levels.size(), 20u);
    const auto loudest = [](const std::vector<float>& v) { return *std::ranges::max_element(v); };
    // Vectors 0 to 9 come from the silence and 10 to 19 from the tone; 5 and 15 are taken from the
    // middle of each half.
    EXPECT_EQ(loudest(levels[5]), 0.0f);
    EXPECT_GT(loudest(levels[15]), 0.5f);
}

TEST(CaptureConsumer, DetectorThatRejectsEverythingFallsBackToAudibleSound) {
    struct Case {
        const char* name;
        std::vector<float> room;
        // Half a second is 8000 samples at 16 kHz; 7000 leaves room for what resampling holds
        // back.
        std::size_t min_kept;
        bool warns;
    };
    const Case cases[] = {
        {"audible room", audio_test::tone(300.0, 0.5, 44100, 0.1f), 7000, true},
        {"quiet room", audio_test::silence(0.5, 44100), 0, false},
    };
    for (const Case& c : cases) {
        wim_dax::test::LogCapture logs;
        // With no script the detector finds no voice in any frame, so whatever is kept has come
        // through the fallback.
        auto never = std::make_shared<SharedVoiceDetector>(std::make_unique<ScriptedDetector>());
        Consumer consumer({.rate = 44100, .detector = never});
        consumer.start();
        // Does not wait for the loop, so the stop also has to take in the chunks still queued.
        consumer.feed(c.room, 1024, false);
        const auto kept = consumer.stop();
        ASSERT_TRUE(kept.has_value()) << c.name;
        EXPECT_GE(kept->size(), c.min_kept) << c.name;
        // A minimum of 0 would accept any length, so the quiet room needs this check that nothing
        // was kept.
        if (!c.warns) {
            EXPECT_TRUE(kept->empty()) << c.name;
        }
        EXPECT_EQ(logs.count(log::Level::Warn,
                             "VAD rejected every frame; preserving audible "
                             "enhanced audio for transcription"),
                  c.warns ? 1u : 0u)
            << c.name;
    }
}

TEST(CaptureConsumer, WithoutDetectorStopReturnsEverythingPlusThePaddedTail) {
    Consumer consumer({.rate = 16000});
    consumer.start();
    consumer.feed(std::vector<float>(1000, 0.25f), 256, false);  // possibly still queued
    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    // 1000 samples fill two frames and leave 40; those are padded to a third frame, giving 1440.
    ASSERT_EQ(kept->size(), 3u * 480);
    // At a capture rate of 16 kHz the samples pass through unchanged, so they can be counted by
    // value, and the 440 of padding are not among them.
    EXPECT_EQ(std::count(kept->begin(), kept->end(), 0.25f), 1000);
}

TEST(CaptureConsumer, AudioBufferedBeforeStartOpensTheRecording) {
    Consumer consumer({.rate = 16000});
    // 300 samples are less than one frame, so they wait in the resampler, and the start must not
    // throw them away.
    consumer.feed(std::vector<float>(300, 0.5f), 300);
    consumer.start();
    consumer.feed(std::vector<float>(300, -0.5f), 300);
    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    // The 300 samples from before and the 300 after make one frame of 480 and a rest of 120, which
    // is padded to a second.
    ASSERT_EQ(kept->size(), 960u);
    // The two signs show the order: what was heard first comes first, with no gap between the
    // pieces.
    EXPECT_EQ(std::count(kept->begin(), kept->begin() + 300, 0.5f), 300);
    EXPECT_EQ(std::count(kept->begin() + 300, kept->begin() + 600, -0.5f), 300);
}

// An open stream keeps what it hears while idle for a moment: a recording begins with the frames
// completed since the moment the start names, and the voice gate still drops their silence.
TEST(CaptureConsumer, ARecordingBeginsWithWhatTheOpenStreamHeardSinceTheGivenMoment) {
    struct Case {
        const char* name;
        bool since_the_first;  // else since the moment between the two idle pieces
        bool gated;
        std::vector<float> first, second;
        // How often the value of each idle piece must occur in the recording. Each piece is 960
        // samples, two full frames, so nothing of it is left pending when the start comes.
        std::size_t first_kept, second_kept;
    };
    const Case cases[] = {
        {"since the first piece", true, false, std::vector<float>(960, 0.1f),
         std::vector<float>(960, 0.2f), 960, 960},
        {"since the moment between them", false, false, std::vector<float>(960, 0.1f),
         std::vector<float>(960, 0.2f), 0, 960},
        {"silence before the start is gated", true, true, audio_test::silence(0.3, 16000),
         audio_test::silence(0.3, 16000), 0, 0},
    };
    for (const Case& c : cases) {
        Consumer consumer({.rate = 16000, .detector = c.gated ? smoothed_loudness() : nullptr});
        const auto before_first = std::chrono::steady_clock::now();
        consumer.feed(c.first, 480);
        // feed has waited for its chunks, so this moment falls after the first piece was taken and
        // before the second is sent.
        const auto between = std::chrono::steady_clock::now();
        consumer.feed(c.second, 480);
        consumer.start(c.since_the_first ? before_first : between);
        consumer.feed(std::vector<float>(480, -0.3f), 480);
        const auto kept = consumer.stop();
        ASSERT_TRUE(kept.has_value()) << c.name;
        const auto first_value = c.first.front();
        const auto second_value = c.second.front();
        // The constant pieces differ in value and can be counted one by one. Two pieces of silence
        // cannot be told apart that way, so that case asks for an empty recording instead.
        if (first_value != second_value) {
            EXPECT_EQ(std::count(kept->begin(), kept->end(), first_value), c.first_kept) << c.name;
            EXPECT_EQ(std::count(kept->begin(), kept->end(), second_value), c.second_kept)
                << c.name;
            // The earliest piece that is kept must also open the recording.
            EXPECT_EQ(kept->front(), c.first_kept > 0 ? first_value : second_value) << c.name;
        } else {
            EXPECT_TRUE(kept->empty()) << c.name;
        }
    }
}

TEST(CaptureConsumer, AToneHeardJustBeforeTheStartPassesTheGate) {
    Consumer consumer({.rate = 16000, .detector = smoothed_loudness()});
    const auto before = std::chrono::steady_clock::now();
    // 0.3 s are 4800 samples, ten full frames, all heard before the start command is sent.
    consumer.feed(audio_test::tone(440.0, 0.3, 16000), 480);
    consumer.start(before);
    consumer.feed(audio_test::silence(0.6, 16000), 480);
    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    // The tone's ten frames, with the gate's hangover of silence after them.
    ASSERT_GE(kept->size(), 10u * 480);
    // The first ten frames carry the full level of the tone, so it stands at the very beginning of
    // the recording and none of it was cut off.
    EXPECT_NEAR(audio_test::rms(std::span(*kept).first(10 * 480)), 0.5 / std::sqrt(2.0), 0.05);
}

// Has to agree with the text the loop logs, including the limit of 1500 ms.
constexpr std::string_view kReleaseNotHeard =
    "The microphone had not delivered the sound of the release after 1500 ms; the recording "
    "ends without it";

// A stream that has delivered less than the clock counts since it started: the stop waits for
// the chunks that bring the sound of the release, and gives up after a moment when none come.
TEST(CaptureConsumer, StopWaitsForTheSoundOfTheReleaseFromAStreamThatDeliversLate) {
    struct Case {
        const char* name;
        // The release is placed on the clock counted from the start, so 400 ms may still lie ahead
        // when the stop is sent.
        std::chrono::milliseconds released_after;  // the start
        bool late_chunk_comes;
        bool warned;
    };
    const Case cases[] = {
        {"the release's sound comes after the stop", 400ms, true, false},
        {"nothing comes", 400ms, false, true},
        // A tap holds no word: a stream that delivers nothing does not hold it up.
        {"a tap", 100ms, false, false},
    };
    for (const Case& c : cases) {
        wim_dax::test::LogCapture logs;
        Consumer consumer({.rate = 16000});
        const auto started = std::chrono::steady_clock::now();
        consumer.start();
        // The stop is queued before any sound exists, so the loop has to hold back its reply in
        // order to catch the late chunk.
        auto reply = consumer.stop_at(started + c.released_after);
        // Far more than the clock has counted since the stream started.
        const std::vector<float> late(5 * 16000, -0.25f);
        if (c.late_chunk_comes) {
            consumer.feed(late, late.size(), false);
        }
        // The 30 s only keep a hanging loop from blocking the test; the loop itself gives up much
        // earlier.
        const auto kept = reply.recv_timeout(30s);
        ASSERT_TRUE(kept.has_value()) << c.name;
        // The late chunk is kept whole: its 80000 samples count in full, although the release
        // falls within it.
        EXPECT_EQ(std::count(kept->begin(), kept->end(), -0.25f),
                  c.late_chunk_comes ? static_cast<std::ptrdiff_t>(late.size()) : 0)
            << c.name;
        // The tap delivers nothing either but must not warn, which tells an immediate end from a
        // wait that ran out.
        EXPECT_EQ(logs.count(log::Level::Warn, kReleaseNotHeard), c.warned ? 1u : 0u) << c.name;
    }
}

TEST(CaptureConsumer, StopWhileIdleReturnsOnlyWhatIsStillPending) {
    Consumer consumer({.rate = 16000});
    consumer.feed(std::vector<float>(500, 0.5f), 500);  // one discarded frame, 20 samples held
    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    // The frame completed while idle belongs to no recording. The 20 samples still held are padded
    // to a full frame and returned.
    ASSERT_EQ(kept->size(), 480u);
    EXPECT_EQ(std::count(kept->begin(), kept->end(), 0.5f), 20);
    EXPECT_EQ(consumer.stop(), std::vector<float>{}) << "nothing is left for a second stop";
}

TEST(CaptureConsumer, StartWhileRecordingRestartsAndResetsTheDetector) {
    // 100 answers are far more than the three frames fed below, so the script cannot run out and
    // change the outcome.
    auto detector = std::make_shared<SharedVoiceDetector>(
        std::make_unique<ScriptedDetector>(std::deque(100, ScriptedDetector::Answer::Voice)));
    // Points into the object that `detector` owns, and is read after a start has been confirmed,
    // when the loop has finished its reset.
    auto* script = static_cast<ScriptedDetector*>(detector->detector.get());
    Consumer consumer({.rate = 16000, .detector = detector});
    consumer.start();
    consumer.feed(std::vector<float>(960, 0.5f), 480);
    EXPECT_EQ(consumer.snapshot().second, 960u);
    consumer.start();
    // One reset for each start, the first included.
    EXPECT_EQ(script->resets, 2u);
    // The 960 samples of the first recording are gone; a second start does not add to them.
    EXPECT_EQ(consumer.snapshot().second, 0u);
    consumer.feed(std::vector<float>(480, 0.25f), 480);
    EXPECT_EQ(consumer.stop(), std::vector<float>(480, 0.25f));
}

TEST(CaptureConsumer, EnhancedPathDeliversFramesAtSixteenKilohertz) {
    Consumer consumer({.rate = 44100, .enhance = true});
    consumer.start();
    consumer.feed(audio_test::tone(440.0, 1.0, 44100, 0.3f), 441, false);
    const auto kept = consumer.stop();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->size() % 480, 0u);
    // One second should give about 16000 samples. Three frames either way allow for what the
    // enhancer and the resampler delay or pad.
    EXPECT_NEAR(static_cast<double>(kept->size()), 16000.0, 3 * 480.0);
}

TEST(CaptureConsumer, ShutdownDuringARecordingDiscardsItWithoutReply) {
    Consumer consumer({.rate = 16000});
    consumer.start();
    consumer.feed(std::vector<float>(4800, 0.5f), 480);
    consumer.send({RecorderCommand::Shutdown{}});
    // Joining first makes sure that the loop is gone, so the stop below finds nobody to answer it.
    consumer.join();
    EXPECT_EQ(consumer.stop(), std::nullopt) << "the reply channel closes unanswered";
}

TEST(CaptureConsumer, ClosedSampleChannelEndsTheLoop) {
    Consumer consumer({.rate = 16000});
    // No Shutdown is sent here: the end of the samples alone has to finish the loop, or the join
    // would hang.
    consumer.close_samples();
    consumer.join();
    EXPECT_EQ(consumer.stop(), std::nullopt);
}

TEST(CaptureConsumer, OnlyTheFirstStreamErrorIsForwarded) {
    Consumer consumer({.rate = 16000});
    consumer.report_error("The requested device is no longer available.");
    consumer.report_error("A second failure");
    // Several passes give the loop every chance to forward the second error before the list is
    // checked.
    for (int i = 0; i < 3; ++i) {
        consumer.snapshot();  // each reply means another pass of the loop
    }
    EXPECT_EQ(consumer.forwarded_errors(),
              std::vector<std::string>{"The requested device is no longer available."});
}

TEST(CaptureConsumer, DroppedChunksAreLoggedAsTheyGrow) {
    wim_dax::test::LogCapture logs;
    // The part of the message after the number, so reports with different counts are found alike.
    const char* text = "audio chunk(s); the consumer channel is closed";
    // The loop reports between its rounds; commands that come in quick succession may be served
    // in one round, so wait for the report itself.
    const auto wait_for_reports = [&](std::size_t count) {
        // Gives up after 200 rounds of 10 ms, about 2 s; a missing report then fails in the checks
        // below instead of hanging here.
        for (int i = 0; i < 200 && logs.count(log::Level::Error, text) < count; ++i) {
            std::this_thread::sleep_for(10ms);
        }
    };
    Consumer consumer({.rate = 16000});
    consumer.set_dropped(3);
    wait_for_reports(1);
    // Raised only after the first report, or the loop might see 5 at once and log a single
    // message. The counter is a running total, and each report gives its growth: 3, then 5 - 3 =
    // 2.
    consumer.set_dropped(5);
    wait_for_reports(2);
    // Another round with the counter unchanged must not add a third report.
    consumer.snapshot();
    EXPECT_EQ(logs.count(log::Level::Error, text), 2u);
    EXPECT_TRUE(logs.contains("Capture callback dropped 3 audio chunk(s)"));
    EXPECT_TRUE(logs.contains("Capture callback dropped 2 audio chunk(s)"));
}

TEST(CaptureConsumer, CommandsAreServedWithoutAudio) {
    Consumer consumer({.rate = 16000});
    const auto begin = std::chrono::steady_clock::now();
    // No chunk is ever sent, so a loop that waited for audio before looking at its commands would
    // not answer within the second allowed.
    consumer.snapshot();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
