// What the bridge says can be recorded, asked of a private PulseAudio daemon.

#include "capture_test_kit.h"
#include "platform/audio/pulse_audio_host.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

using MeetingCapabilitiesPulse = PulseToneTest;

TEST_F(MeetingCapabilitiesPulse, ListThePlayingProgramsButNotThisOneAndTheMicrophones) {
    // paplay is pacat under another name; this process plays too, and must not be offered.
    audio::PulseAudioHost host;
    auto own = host.build_output_stream(
        audio::DeviceId{"sink:test"}, {2, 48000, audio::SampleFormat::F32},
        [](std::span<float> out) { std::fill(out.begin(), out.end(), 0.0f); }, [](std::string) {});
    ASSERT_TRUE(own.has_value()) << own.error();
    ASSERT_TRUE((*own)->play().has_value());
    ASSERT_TRUE(eventually([] { return sink_input_count() == 2; }));

    const auto answer = capabilities();
    EXPECT_EQ(answer.size(), 5u);
    EXPECT_EQ(answer.at("supported"), true);
    EXPECT_EQ(answer.at("screen_permission"), true);
    EXPECT_EQ(answer.at("microphone_permission"), true);
    const nlohmann::json expected_application = {
        {"id", tone_.pid()}, {"name", "paplay"}, {"bundle_id", "pacat"}};
    EXPECT_EQ(answer.at("applications"), nlohmann::json::array({expected_application}))
        << answer.dump();
    EXPECT_EQ(answer.at("microphones"),
              nlohmann::json::parse(R"([{"id":"mic","name":"Test Microphone"}])"));
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
