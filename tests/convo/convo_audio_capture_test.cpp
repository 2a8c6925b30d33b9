// The conversation's own microphone capture over the headless audio host, through its commands.
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#include "convo/audio_capture.h"
#include "convo_fixture.h"

namespace wim_dax::convo::test {
namespace {

namespace audio = platform::audio;
namespace fs = std::filesystem;

// Inside this namespace the fixture's name hides the production class of the same name, which is
// why the time-out test below writes convo::ConvoAudioCapture in full.
class ConvoAudioCapture : public ConvoFixture {
public:
    // Starting a capture uses the default input, so adding the device alone is not enough. A test
    // that wants the "no device" answer must run that part before calling this.
    void microphone(audio::StreamConfig config) {
        audio_->add_device(audio::headless_microphone("mic", "Microphone", config));
        audio_->set_default_input(audio::DeviceId{"mic"});
    }

    template <typename T>
    void push(std::vector<T> samples) {
        // ASSERT leaves only this helper, not the calling test, so a failed push is recorded while
        // the test goes on.
        ASSERT_EQ(audio_->push_samples<T>(audio::DeviceId{"mic"}, std::span<const T>(samples)), 1u);
    }

    // The samples of a stopped capture's WAV answer.
    std::vector<std::int16_t> samples_of(const json& bytes) {
        // The command answers the file as a JSON array of byte values. Audio data starts after the
        // 44 header bytes and takes two bytes per sample, so 32044 bytes give 16000 samples.
        std::vector<std::uint8_t> file = bytes.get<std::vector<std::uint8_t>>();
        EXPECT_GE(file.size(), 44u);
        std::vector<std::int16_t> samples((file.size() - 44) / 2);
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!samples.empty()) {
            std::memcpy(samples.data(), file.data() + 44, samples.size() * 2);
        }
        return samples;
    }

    std::vector<std::int16_t> capture(audio::StreamConfig config,
                                      const std::function<void()>& deliver) {
        // A new host and controller for every call let one test capture in several formats under
        // the same device id. The host is replaced first and gets its microphone afterwards.
        audio_ = std::make_shared<audio::HeadlessAudioHost>();
        make_controller({});
        microphone(config);
        // The function returns a value, so the fatal ASSERT macros cannot be used here.
        EXPECT_EQ(call("convo_start_audio_capture"), json({{"capturing", true}}));
        deliver();
        return samples_of(call("convo_stop_audio_capture"));
    }
};

TEST_F(ConvoAudioCapture, OneSecondOfStereoAt48kHzBecomesA16kHzMonoWav) {
    microphone({2, 48000, audio::SampleFormat::I16});
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", false}}));
    ASSERT_EQ(call("convo_start_audio_capture"), json({{"capturing", true}}));
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", true}}));
    // Ten blocks of 9600 interleaved values are 96000 values, or 48000 stereo frames: one second.
    // At 16 kHz mono that becomes 16000 samples, so 32000 data bytes follow the header.
    for (int block = 0; block < 10; ++block) {
        push(std::vector<std::int16_t>(9600, 16384));
    }
    const auto answer = call("convo_stop_audio_capture");
    ASSERT_TRUE(answer.is_array()) << answer.dump().substr(0, 200);
    const auto file = answer.get<std::vector<std::uint8_t>>();
    ASSERT_EQ(file.size(), 44u + 32000u);
    // WAV numbers are little-endian: the bytes 80 3E 00 00 (hex) read as 0x3E80, which is 16000.
    const auto u32 = [&](std::size_t at) {
        return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24;
    };
    const auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 1);      // mono
    EXPECT_EQ(u32(24), 16000);  // rate
    EXPECT_EQ(u32(28), 32000);  // byte rate
    EXPECT_EQ(u16(32), 2);      // block align
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u32(40), 32000);  // data bytes
    // Both channels carry the same value, so mixing leaves it unchanged. The expected value
    // repeats the float division, multiplication and truncation instead of naming 16384, so a
    // rounding step in floats cannot break the comparison.
    EXPECT_EQ(samples_of(answer)[100], static_cast<std::int16_t>(16384.0f / 32767.0f * 32767.0f));
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", false}}));
}

TEST_F(ConvoAudioCapture, ResamplingKeepsTheFloorOfTheNewLength) {
    struct Case {
        std::uint32_t rate;
        std::vector<float> input;
        std::size_t length;
    };
    // The length is input * 16000 / rate, rounded down: 3 samples at 48 kHz give 1, while 2 give
    // 0.67 and so none. One sample at 8 kHz gives 2, and at 16 kHz the length stays.
    const Case cases[] = {{48000, {0.1f, 0.2f, 0.3f}, 1},
                          {48000, {0.5f}, 0},
                          {48000, {0.5f, 0.5f}, 0},
                          {8000, {0.25f}, 2},
                          {16000, {0.1f, 0.2f}, 2}};
    for (const auto& c : cases) {
        const auto out = resample_capture_to_16k(c.input, c.rate);
        ASSERT_EQ(out.size(), c.length) << c.rate << " " << c.input.size();
        for (const float sample : out) {
            // A single input sample has no neighbour to blend with, so both output samples must
            // repeat it.
            if (c.rate == 8000) {
                EXPECT_FLOAT_EQ(sample, 0.25f);
            }
        }
    }
    // Too few samples for one output sample still answer a complete, empty WAV file.
    const auto empty = capture({1, 48000, audio::SampleFormat::F32}, [&] {
        push(std::vector<float>{0.5f, 0.5f});
    });
    EXPECT_TRUE(empty.empty());
}

TEST_F(ConvoAudioCapture, EachSampleFormatIsConvertedMixedAndWrittenAsPcm) {
    using I16 = std::vector<std::int16_t>;
    // One stereo frame with opposite values averages to 0, which shows that the channels are mixed
    // and not that one of them is picked.
    EXPECT_EQ(capture({2, 16000, audio::SampleFormat::I16},
                      [&] {
                          push(I16{32767, -32767});
                      }),
              I16{0});
    // The two ends of the unsigned range land on -32767 and 32767, symmetric around zero; -32768
    // is not reached from this format.
    EXPECT_EQ(capture({1, 16000, audio::SampleFormat::U16},
                      [&] {
                          push(std::vector<std::uint16_t>{0, 65535});
                      }),
              (I16{-32767, 32767}));
    // 0.5 * 32767 is 16383.5 and is cut towards zero, for both signs. Samples beyond full scale
    // saturate at the limits of the 16-bit type: -1.5 gives -32768, where limiting the float to
    // -1.0 beforehand would give -32767.
    EXPECT_EQ(capture({1, 16000, audio::SampleFormat::F32},
                      [&] {
                          push(std::vector<float>{0.5f, -0.5f, 1.5f, -1.5f});
                      }),
              (I16{16383, -16383, 32767, -32768}));
    // A shorter last frame is divided by the channel count as well.
    EXPECT_EQ(capture({3, 16000, audio::SampleFormat::F32},
                      [&] {
                          // The first frame is 0.9 / 3 = 0.3. The second has only one value, and
                          // 0.6 / 3 = 0.2; dividing by the number of values present would give
                          // 0.6.
                          push(std::vector<float>{0.3f, 0.3f, 0.3f, 0.6f});
                      }),
              (I16{static_cast<std::int16_t>(0.3f * 32767.0f),
                   static_cast<std::int16_t>(0.2f * 32767.0f)}));
}

TEST_F(ConvoAudioCapture, StartFailuresLeaveTheCaptureIdle) {
    // This has to come before microphone(), while the host has no default input.
    EXPECT_EQ(error_of("convo_start_audio_capture"), "No input device available");
    // The device exists and is the default, but its sample format is refused. The capturing flag
    // must not stay set after that.
    microphone({1, 48000, audio::SampleFormat::I24});
    EXPECT_EQ(error_of("convo_start_audio_capture"), "Unsupported input sample format: I24");
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", false}}));
    auto broken = audio::headless_microphone("bad", "Bad", {1, 48000, audio::SampleFormat::F32});
    // This device has a supported format and fails only when its stream is built, so the error
    // comes from a later step than the two before.
    broken.build_error = "device busy";
    audio_->add_device(broken);
    audio_->set_default_input(audio::DeviceId{"bad"});
    // Only the prefix is compared, because the text after it carries the underlying error.
    EXPECT_TRUE(
        error_of("convo_start_audio_capture").starts_with("Failed to build input stream: "));
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", false}}));
}

TEST_F(ConvoAudioCapture, StartAndStopRefuseOutOfTurnAndTheFirstCaptureGoesOn) {
    EXPECT_EQ(error_of("convo_stop_audio_capture"), "Not capturing");
    microphone({1, 16000, audio::SampleFormat::F32});
    ASSERT_EQ(call("convo_start_audio_capture")["capturing"], true);
    // The refused second start must not open another stream: the count stays at 1, and the 160
    // samples pushed afterwards still reach the first capture.
    EXPECT_EQ(error_of("convo_start_audio_capture"), "Already capturing");
    EXPECT_EQ(audio_->running_input_streams(audio::DeviceId{"mic"}), 1u);
    push(std::vector<float>(160, 0.25f));
    EXPECT_EQ(samples_of(call("convo_stop_audio_capture")).size(), 160u);
    EXPECT_EQ(audio_->running_input_streams(audio::DeviceId{"mic"}), 0u);

    ASSERT_EQ(call("convo_start_audio_capture")["capturing"], true);
    // Stopping without any samples is an error but still ends the capture, so the next start is
    // accepted.
    EXPECT_EQ(error_of("convo_stop_audio_capture"), "No audio captured");
    EXPECT_EQ(call("convo_is_audio_capturing"), json({{"capturing", false}}));
    ASSERT_EQ(call("convo_start_audio_capture")["capturing"], true);
    push(std::vector<float>(16, 0.1f));
    // Exactly 16 samples come back, so nothing of the earlier 160 leaks into a later capture.
    EXPECT_EQ(samples_of(call("convo_stop_audio_capture")).size(), 16u);
}

// A worker that holds the stop command without answering is waited for 5 s; one that drops it
// unanswered ends the wait at once. Either way the capture has ended and can start again.
TEST_F(ConvoAudioCapture, AStopThatGetsNoAnswerEndsTheCaptureWithATimeOut) {
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        bool holds_the_command;
        std::chrono::milliseconds at_least;
        std::chrono::milliseconds below;
    };
    // The upper bound for "dropped" is below the 5 s time-out, so that row passes only if the wait
    // ends early. The "held" row must use up the full 5 s.
    const Case cases[] = {{"held", true, 5000ms, 30000ms}, {"dropped", false, 0ms, 4000ms}};
    microphone({1, 16000, audio::SampleFormat::F32});
    for (const auto& c : cases) {
        std::promise<void> release;
        // The worker function runs once for each start(), and both runs in a round wait for the
        // same release. A shared_future allows several waiters where a plain future has only one.
        const std::shared_future<void> released = release.get_future().share();
        const bool holds = c.holds_the_command;
        convo::ConvoAudioCapture capture(
            audio_, 5s,
            [released, holds](audio::AudioHost&, const threads::Sender<CaptureReady>& ready,
                              threads::Receiver<CaptureCommand> commands) {
                // The worker reports that it is ready before it takes commands, so that start()
                // can succeed and only the stop goes wrong.
                ready.send(CaptureReady());
                auto command = commands.recv();
                // Resetting destroys the command together with its means of answering, which
                // stop() notices at once. Otherwise the command lives on in this local variable
                // until the release.
                if (!holds) {
                    command.reset();
                }
                // Keeps the worker alive past the failed stop, so the checks that follow run while
                // it is still blocked.
                released.wait();
            });
        ASSERT_TRUE(capture.start()) << c.name;
        const auto began = std::chrono::steady_clock::now();
        const auto stopped = capture.stop();
        const auto waited = std::chrono::steady_clock::now() - began;
        ASSERT_FALSE(stopped) << c.name;
        EXPECT_EQ(stopped.error(), "Timeout waiting for capture data") << c.name;
        EXPECT_GE(waited, c.at_least) << c.name;
        EXPECT_LT(waited, c.below) << c.name;
        EXPECT_FALSE(capture.capturing()) << c.name;
        EXPECT_EQ(capture.stop().error(), "Not capturing") << c.name;
        // The old worker has not been released yet, so a new capture must not depend on the
        // previous one having finished.
        EXPECT_TRUE(capture.start()) << c.name << ": a new capture starts after the time-out";
        // Frees both workers of this round, the timed-out one and the one just started.
        release.set_value();
    }
}

TEST_F(ConvoAudioCapture, SavingWritesWavPathsOnlyAndMakesTheirFolders) {
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "convo-save-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    // Neither x nor y exists yet, and the upper-case extension must count as WAV.
    const auto target = root / "x" / "y" / "rec.WAV";
    const json bytes = std::vector<std::uint8_t>{1, 2, 3, 255};
    // The surrounding blanks and the tab are trimmed before the path is used, and the answer is
    // the trimmed path.
    EXPECT_EQ(call("convo_save_audio_capture",
                   {{"filePath", "  " + target.string() + "\t"}, {"wavBytes", bytes}}),
              target.string());
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\x01\x02\x03\xff");
    EXPECT_EQ(call("convo_save_audio_capture",
                   {{"filePath", target.string()}, {"wavBytes", json::array({7})}}),
              target.string());
    // The second save replaces the file: 1 byte remains, where leftovers of the first save would
    // give 4 and appending would give 5.
    EXPECT_EQ(fs::file_size(target), 1u);

    // The rows also fix the order of the checks. A blank path with no bytes reports the missing
    // audio, so that check comes before the path's. A file named just ".wav" has no extension by
    // the filesystem rules. The value 256 does not fit a byte and is refused as an argument,
    // before the path matters.
    const std::pair<json, std::string> refusals[] = {
        {{{"filePath", (root / ".wav").string()}, {"wavBytes", bytes}},
         "Voice cloning recordings must be saved as WAV files."},
        {{{"filePath", (root / "rec.wav.txt").string()}, {"wavBytes", bytes}},
         "Voice cloning recordings must be saved as WAV files."},
        {{{"filePath", (root / "rec").string()}, {"wavBytes", bytes}},
         "Voice cloning recordings must be saved as WAV files."},
        {{{"filePath", "   "}, {"wavBytes", json::array()}}, "No microphone audio was captured."},
        {{{"filePath", " \n "}, {"wavBytes", bytes}},
         "Choose where to save the microphone recording."},
        {{{"filePath", "x.wav"}, {"wavBytes", json::array({256})}},
         "invalid args `wavBytes` for command `convo_save_audio_capture`: invalid value: integer "
         "`256`, expected u8"},
    };
    for (const auto& [args, error] : refusals) {
        EXPECT_EQ(error_of("convo_save_audio_capture", args), error) << args.dump();
    }
    EXPECT_FALSE(fs::exists(root / ".wav"));
    fs::remove_all(root);
}

}  // namespace
}  // namespace wim_dax::convo::test
