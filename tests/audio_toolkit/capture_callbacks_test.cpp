/*
 * Checks the code that runs on each captured buffer: raw bytes become mono floats, which go to the
 * consumer through a channel. Emptied lists come back through a second channel to be filled again,
 * and a shared counter records buffers that could not be sent. The test that tells refused
 * microphones from other failures by their error text stands apart from this.
 */
#include "audio_toolkit/capture_callbacks.h"

#include <array>

#include <gtest/gtest.h>

namespace wim_dax::audio_toolkit {
namespace {

// Hands the samples over as raw bytes, the form in which the capture callback gets them, and
// returns the mix-down to one channel.
template <typename T>
std::vector<float> mono(std::initializer_list<T> samples, std::size_t channels) {
    const std::vector<T> interleaved(samples);
    std::vector<float> out;
    append_mono<T>(std::as_bytes(std::span(interleaved)), channels, out);
    return out;
}

// Integers are divided by the size of their negative limit, so 127 as int8 gives 127/128 =
// 0.9921875; uint8 is centred on 128 first. Channels are averaged: 0.125, 0.25, 0.5 and 0.125 give
// 0.25. These results are exact in binary, which allows comparing with ==.
TEST(CaptureCallbacks, ConvertsEachStreamedFormatAndMixesDown) {
    EXPECT_EQ(mono<std::int16_t>({16384, -16384}, 2), std::vector<float>{0.0f});
    EXPECT_EQ(mono<float>({0.5f, 0.25f}, 2), std::vector<float>{0.375f});
    EXPECT_EQ(mono<std::int16_t>({-32768}, 1), std::vector<float>{-1.0f});
    EXPECT_EQ(mono<std::uint8_t>({128, 0}, 1), (std::vector<float>{0.0f, -1.0f}));
    EXPECT_EQ(mono<std::int8_t>({127}, 1), std::vector<float>{0.9921875f});
    EXPECT_EQ(mono<std::int32_t>({1 << 30, -(1 << 30)}, 1), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(mono<float>({0.125f, 0.25f, 0.5f, 0.125f}, 4), std::vector<float>{0.25f});
}

TEST(CaptureCallbacks, DropsTheIncompleteLastFrame) {
    // Five values in stereo are two frames and a left-over, which has no partner to be averaged
    // with.
    EXPECT_EQ(mono<std::int16_t>({1, 2, 3, 4, 5}, 2).size(), 2u);
    EXPECT_TRUE(mono<std::int16_t>({1}, 2).empty());
}

TEST(CaptureCallbacks, SendsEveryBufferReusesRecycledListsAndCountsDroppedOnes) {
    auto [sample_tx, sample_rx] = make_channel<std::vector<float>>();
    auto [recycle_tx, recycle_rx] = make_channel<std::vector<float>>();
    auto dropped = std::make_shared<std::atomic<std::uint64_t>>(0);
    CaptureDataCallback<std::int16_t> callback(
        {std::move(sample_tx), std::move(recycle_rx), dropped}, 2);
    const std::array<std::int16_t, 1> lone = {7};
    callback(std::as_bytes(std::span(lone)));
    auto empty = sample_rx.try_recv();
    ASSERT_TRUE(empty.has_value()) << "a buffer shorter than a frame is still sent";
    EXPECT_TRUE(empty->empty());

    std::vector<float> returned;
    returned.reserve(4096);
    // A stale value in the returned list: it must be cleared before the new samples go in, or 9.0
    // would lead the result.
    returned.push_back(9.0f);
    const float* storage = returned.data();
    recycle_tx.send(std::move(returned));
    const std::array<std::int16_t, 4> frames = {16384, 16384, -16384, -16384};
    callback(std::as_bytes(std::span(frames)));
    auto reused = sample_rx.try_recv();
    ASSERT_TRUE(reused.has_value());
    EXPECT_EQ(*reused, (std::vector<float>{0.5f, -0.5f}));
    // The same address means the recycled memory was filled in place, without a new allocation.
    EXPECT_EQ(reused->data(), storage);

    // Replacing the receiver closes the channel, so both sends below fail and each adds one to the
    // counter.
    sample_rx = {};
    callback(std::as_bytes(std::span(frames)));
    callback(std::as_bytes(std::span(frames)));
    EXPECT_EQ(dropped->load(), 2u);
}

TEST(CaptureCallbacks, RecognisesRefusedMicrophones) {
    const struct {
        const char* text;
        bool refused;
    } cases[] = {
        {"Permission Denied by policy", true},
        {"HRESULT 0x80070005", true},
        {"ACCESS IS DENIED", true},
        {"A backend-specific error has occurred: Access denied", true},
        {"The requested stream configuration is not supported by the device.", false},
        {"permission", false},
    };
    // Case does not matter and the phrase may stand anywhere in the text, but the word
    // "permission" alone is not enough.
    for (const auto& c : cases) {
        EXPECT_EQ(is_permission_error(c.text), c.refused) << c.text;
    }
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
