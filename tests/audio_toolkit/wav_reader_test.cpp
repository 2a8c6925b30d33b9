// The reader's seek to a sample and its bulk read of 16-bit samples, from a file and from
// memory, across the reader's buffer and at the end of short data.
#include "audio_toolkit/wav_reader.h"

#include <vector>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "wav_builder.h"

namespace wim_dax::audio_toolkit {
namespace {

using audio_test::WavBuilder;

// 200,000 bytes at two bytes a sample, so both the seek and the bulk read cross a buffer boundary.
constexpr std::size_t kSamples = 100'000;  // more than one 64 KiB buffer

// Starts at -30000 and climbs by 7 a sample, wrapping at 16 bits. As 7 is odd, a value comes back
// only after 65536 samples, so a read that is off by a few samples shows.
std::int16_t value_at(std::size_t i) {
    return static_cast<std::int16_t>(i * 7 - 30'000);
}

std::vector<std::byte> counting_track() {
    WavBuilder b;
    for (std::size_t i = 0; i < kSamples; ++i) {
        b.pcm({value_at(i)}, 2);
    }
    return b.bytes();
}

TEST(WavReaderSeek, SeekThenBulkReadFromFileAndMemory) {
    const auto bytes = counting_track();
    test::TempHome home;
    const auto path = home.root() / "track.wav";
    test::write_file(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (const bool from_file : {true, false}) {
        SCOPED_TRACE(from_file ? "file" : "memory");
        auto reader = from_file ? WavReader::open_file(path) : WavReader::open_bytes(bytes);
        ASSERT_TRUE(reader) << reader.error();
        ASSERT_TRUE(reader->seek_to_sample(40'000));
        std::vector<std::int16_t> window(50'000);
        ASSERT_EQ(reader->read_int16(window).value(), 50'000u);
        // Spot checks every 997th sample; the last one is checked on its own below, as the steps
        // do not land on it.
        for (std::size_t i = 0; i < window.size(); i += 997) {
            ASSERT_EQ(window[i], value_at(40'000 + i)) << i;
        }
        EXPECT_EQ(window.back(), value_at(89'999));
        EXPECT_EQ(reader->read_int().value(), value_at(90'000)) << "one by one goes on from there";
        // 40,000 skipped, 50,000 read in bulk and one read singly leave 9,999 of the 100,000.
        EXPECT_EQ(reader->read_int16(window).value(), 9'999u) << "only what is left";
        EXPECT_EQ(window[9'998], value_at(kSamples - 1));
        // Seeking goes forward only: the reader stands at the end, so an earlier sample is
        // refused.
        EXPECT_EQ(reader->seek_to_sample(10).error(),
                  "sample 10 cannot be reached from sample 100000 of 100000");
        EXPECT_TRUE(reader->seek_to_sample(kSamples)) << "the end itself";
    }
}

TEST(WavReaderSeek, ShortDataAndOtherSampleSizes) {
    WavBuilder truncated;
    // The builder writes this size whatever follows; the loop below adds 150 samples, or 300
    // bytes.
    truncated.data_size = 400;  // 200 samples declared
    for (int i = 0; i < 150; ++i) {
        truncated.pcm16({static_cast<std::int16_t>(i)});
    }
    const auto truncated_bytes = truncated.bytes();
    auto reader = WavReader::open_bytes(truncated_bytes);
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(reader->seek_to_sample(100));
    std::vector<std::int16_t> out(100);
    EXPECT_EQ(reader->read_int16(out).value(), 50u) << "the data ends after 150 samples";
    EXPECT_EQ(out[49], 149);
    // The short read left the reader at 150, where the data ends, while the limit still comes from
    // the declared 200.
    EXPECT_EQ(reader->seek_to_sample(201).error(),
              "sample 201 cannot be reached from sample 150 of 200");

    // Needs a new reader, as the first already stands at 150. Sample 180 lies within the declared
    // 200, so the range check lets it pass and the missing bytes are what makes it fail.
    auto past_data = WavReader::open_bytes(truncated_bytes);
    EXPECT_EQ(past_data->seek_to_sample(180).error(), "Failed to read enough bytes.");

    WavBuilder wide;
    wide.bits = 24;
    wide.pcm({1, 2, 3}, 3);
    const auto wide_bytes = wide.bytes();
    auto wide_reader = WavReader::open_bytes(wide_bytes);
    ASSERT_TRUE(wide_reader) << wide_reader.error();
    // The bulk read does not convert: 24-bit samples are refused, not narrowed.
    EXPECT_EQ(wide_reader->read_int16(out).error(), "the samples are not 16-bit integers");
}

}  // namespace
}  // namespace wim_dax::audio_toolkit
