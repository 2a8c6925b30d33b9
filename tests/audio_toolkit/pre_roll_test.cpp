#include "audio_toolkit/pre_roll.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_toolkit/audio_recorder.h"
#include "audio_toolkit/chunk_ring.h"
#include "platform/audio/headless_audio_host.h"
#include "support/eventually.h"

namespace wim_dax::audio_toolkit {
namespace {

using namespace std::chrono_literals;
using platform::audio::DeviceId;
using platform::audio::SampleFormat;

const DeviceId kMic{"mic"};
constexpr std::size_t kChunk = 160;  // 10 ms at 16 kHz

std::vector<float> joined(const std::vector<std::vector<float>>& chunks) {
    std::vector<float> all;
    for (const auto& chunk : chunks) {
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    return all;
}

TEST(ChunkRing, KeepsTheNewestSamplesInTheOrderTheyCame) {
    const struct {
        const char* name;
        std::size_t capacity;
        std::vector<std::vector<float>> pushed;
        std::vector<float> kept;
    } cases[] = {
        {"all, under the capacity", 10, {{1, 2}, {3, 4, 5}}, {1, 2, 3, 4, 5}},
        {"exactly the capacity", 5, {{1, 2}, {3, 4, 5}}, {1, 2, 3, 4, 5}},
        {"the oldest chunk cut at its front", 4, {{1, 2}, {3, 4, 5}}, {2, 3, 4, 5}},
        {"whole chunks dropped", 3, {{1}, {2, 3}, {4, 5, 6}}, {4, 5, 6}},
        {"a chunk larger than the ring", 2, {{1, 2}, {3, 4, 5}}, {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkRing ring(c.capacity);
        for (const auto& chunk : c.pushed) {
            ring.push(chunk);
        }
        EXPECT_EQ(ring.size(), c.kept.size());
        EXPECT_EQ(joined(ring.take()), c.kept);
        EXPECT_EQ(ring.size(), 0u);
        EXPECT_TRUE(ring.take().empty());
    }
}

// A microphone that records at 16 kHz mono floats, so the recording is the pushed samples.
class PreRollTest : public testing::Test {
protected:
    void SetUp() override {
        host_->add_device(
            platform::audio::headless_microphone("mic", "Mic", {1, 16000, SampleFormat::F32}));
        host_->set_default_input(kMic);
    }

    // The next `count` samples of a rising sequence, in chunks of 10 ms, so that every sample
    // says where it came in.
    void push(std::size_t count) {
        for (std::size_t end = pushed_ + count; pushed_ < end; pushed_ += kChunk) {
            std::vector<float> chunk(kChunk);
            std::iota(chunk.begin(), chunk.end(), static_cast<float>(pushed_ + 1));
            host_->push_samples<float>(kMic, chunk);
        }
    }

    // The recording less the zeros that pad its last frame.
    static std::vector<float> unpadded(std::vector<float> recording) {
        while (!recording.empty() && recording.back() == 0.0f) {
            recording.pop_back();
        }
        return recording;
    }

    std::shared_ptr<platform::audio::HeadlessAudioHost> host_ =
        std::make_shared<platform::audio::HeadlessAudioHost>();
    std::size_t pushed_ = 0;
};

TEST_F(PreRollTest, TheFirstRecordingBeginsWithTheNewestHeardAndMissesNothingAtTheSeam) {
    constexpr std::size_t kKept = 16000;  // 1 s
    auto pre_roll = PreRoll::open(*host_, {.kept = 1000ms, .lifetime = 60s});
    ASSERT_TRUE(pre_roll.has_value()) << pre_roll.error();
    EXPECT_EQ((*pre_roll)->device(), kMic);
    push(3 * kKept);  // more than the pre-roll keeps
    // The microphone goes on while the recorder takes the stream over.
    std::thread speaking([this] { push(kKept); });
    AudioRecorder recorder(host_, {});
    ASSERT_TRUE(recorder.open(kMic, (*pre_roll)->hand_over()).has_value());
    speaking.join();
    EXPECT_EQ(host_->input_streams_built(kMic), 1u);  // the pre-roll's stream, adopted
    ASSERT_TRUE(recorder.start().has_value());
    ASSERT_TRUE(recorder.snapshot(std::nullopt).has_value());  // the start has been served
    constexpr std::size_t kAfterStart = 8000;
    push(kAfterStart);
    const auto recording = recorder.stop();
    ASSERT_TRUE(recording.has_value()) << recording.error();
    const auto heard = unpadded(*recording);
    ASSERT_FALSE(heard.empty());
    // Every sample from the first one kept to the last one pushed, each once and in order.
    std::vector<float> expected(heard.size());
    std::iota(expected.begin(), expected.end(), static_cast<float>(pushed_ - heard.size() + 1));
    EXPECT_EQ(heard, expected);
    // Of what was heard before the start, the newest second.
    EXPECT_EQ(heard.size(), kKept + kAfterStart);
    // A second recording is an ordinary one.
    ASSERT_TRUE(recorder.start().has_value());
    ASSERT_TRUE(recorder.snapshot(std::nullopt).has_value());
    push(kChunk * 10);
    const auto second = recorder.stop();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(unpadded(*second).size(), kChunk * 10);
}

TEST_F(PreRollTest, NotTakenInItsLifetimeItClosesTheMicrophoneAndHandsOverNothing) {
    auto pre_roll = PreRoll::open(*host_, {.kept = 1000ms, .lifetime = 100ms});
    ASSERT_TRUE(pre_roll.has_value()) << pre_roll.error();
    push(kChunk * 10);
    EXPECT_TRUE(test::eventually([&] { return host_->running_input_streams(kMic) == 0; }));
    EXPECT_FALSE((*pre_roll)->hand_over().has_value());
}

TEST_F(PreRollTest, ARecordingStartedAfterTheLifetimeHasNoneOfTheEarlierAudio) {
    auto pre_roll = PreRoll::open(*host_, {.kept = 1000ms, .lifetime = 200ms});
    ASSERT_TRUE(pre_roll.has_value()) << pre_roll.error();
    AudioRecorder recorder(host_, {});
    ASSERT_TRUE(recorder.open(kMic, (*pre_roll)->hand_over()).has_value());
    push(kChunk * 10);
    std::this_thread::sleep_for(300ms);  // past the lifetime: what the test is about
    ASSERT_TRUE(recorder.start().has_value());
    ASSERT_TRUE(recorder.snapshot(std::nullopt).has_value());
    push(kChunk * 5);
    const auto recording = recorder.stop();
    ASSERT_TRUE(recording.has_value());
    const auto heard = unpadded(*recording);
    ASSERT_EQ(heard.size(), kChunk * 5);
    EXPECT_EQ(heard.front(), static_cast<float>(kChunk * 10 + 1));
}

TEST_F(PreRollTest, WithoutAnInputDeviceItDoesNotOpen) {
    platform::audio::HeadlessAudioHost empty;
    const auto pre_roll = PreRoll::open(empty);
    ASSERT_FALSE(pre_roll.has_value());
    EXPECT_EQ(pre_roll.error(), "No input device found");
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
