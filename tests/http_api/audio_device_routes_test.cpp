/*
 * Checks over HTTP how audio devices are listed and chosen. One test lists the devices of a real
 * PulseAudio daemon; the others use the test app's own host, whose devices and failures they set
 * directly. Tests change the host first and then call serve(), which builds the recording manager
 * from it and gives that manager to the server. Choices are posted by device name and checked in
 * the next listing, in the settings or in the streams the host runs.
 */
#include "http_api/audio_device_routes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/recording/test_audio_app.h"
#include "platform/audio/pulse_audio_host.h"
#include "settings/field/selected_microphone.h"
#include "support/pulse_daemon.h"

namespace wim_dax::http_api {
namespace {

using audio_toolkit::recording::recording_test::TestAudioApp;
using platform::audio::DeviceId;
using Json = nlohmann::ordered_json;

struct AudioDeviceRoutes : ::testing::Test {
    void serve() {
        // The manager is built at the first call and kept, so what it should be built with, such
        // as another host, has to be in place before serve().
        if (!manager) {
            manager = audio.manager();
        }
        api.serve_with(RouteState(api.loopback, {}, {}, {.recording = manager}));
    }

    Json devices() {
        const auto reply = api.call("GET", "/v1/audio/devices");
        EXPECT_EQ(reply.status, 200) << reply.body;
        // A failed request gives null JSON, so its error text is not taken for a device list.
        return reply.status == 200 ? Json::parse(reply.body) : Json();
    }

    test::ApiTestServer api;
    TestAudioApp audio;
    std::shared_ptr<audio_toolkit::recording::AudioRecordingManager> manager;
};

TEST_F(AudioDeviceRoutes, TheSoundServersDevicesFollowTheDefaultEntry) {
    wim_dax::test::PulseDaemon daemon(audio.home);
    // Without a working daemon the test is skipped, not failed, as the machine may have no
    // PulseAudio.
    if (!daemon.ready()) {
        GTEST_SKIP() << "PulseAudio is not available: " << daemon.failure();
    }
    // Replaces the host before serve() builds the manager, and after the daemon is up for it to
    // connect to.
    audio.audio = std::make_shared<platform::audio::PulseAudioHost>();
    serve();
    const auto state = devices();
    std::vector<std::string> keys;
    for (const auto& [key, value] : state.items()) {
        keys.push_back(key);
    }
    // ordered_json keeps the keys as they stand in the answer, so this checks their order too.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"microphones", "selected_microphone", "output_devices",
                                        "selected_output_device", "clamshell_microphone",
                                        "always_on_microphone", "recording"}));
    const Json default_entry = {{"index", "default"}, {"name", "Default"}, {"is_default", true}};
    for (const char* list : {"microphones", "output_devices"}) {
        SCOPED_TRACE(list);
        // The default entry and at least one real device. Real devices count from 0 behind it, so
        // the entry at position 1 has the index "0".
        ASSERT_GE(state[list].size(), 2u);
        EXPECT_EQ(state[list][0], default_entry);
        EXPECT_EQ(state[list][1]["index"], "0");
        EXPECT_EQ(state[list][1]["is_default"], false);
    }
    std::vector<std::string> microphones;
    for (const auto& device : state["microphones"]) {
        microphones.push_back(device["name"]);
    }
    // Searched by name, because the daemon may list other microphones before this one.
    EXPECT_NE(std::find(microphones.begin(), microphones.end(), "Test Microphone"),
              microphones.end());
    EXPECT_EQ(state["selected_microphone"], "default");
    EXPECT_EQ(state["recording"], false);
}

TEST_F(AudioDeviceRoutes, WithoutInputDevicesOnlyTheDefaultEntryIsListed) {
    audio.host->remove_device(DeviceId{"mic"});
    serve();
    // The default entry stays even with no device behind it, but is_default is false, where the
    // test above expects true.
    EXPECT_EQ(devices()["microphones"].dump(),
              R"([{"index":"default","name":"Default","is_default":false}])");
    // A failed listing is an error and must not look like the empty list above, which is a normal
    // answer.
    audio.host->fail_enumeration("Connection refused");
    const auto reply = api.call("GET", "/v1/audio/devices");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, R"({"error":"Failed to list audio devices: Connection refused"})");
}

TEST_F(AudioDeviceRoutes, ChoicesAreStoredByNameAndDefaultClearsThem) {
    serve();
    const struct {
        const char* route;
        const char* key;
    } routes[] = {{"/v1/audio/microphone", "selected_microphone"},
                  {"/v1/audio/output", "selected_output_device"},
                  {"/v1/audio/clamshell-microphone", "clamshell_microphone"}};
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        // A name that no device has is accepted and shown again, so a choice is not checked
        // against the list. "default" comes last and leaves the choice cleared for the check at
        // the end of the test.
        for (const char* name : {"No Such Device", "Default", "default"}) {
            const auto reply = api.call("POST", route.route, Json{{"device_name", name}}.dump());
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body, R"({"status":"ok"})");
            EXPECT_EQ(devices()[route.key], name);
        }
        const auto reply =
            test::send("POST", api.url(route.route),
                       {{"Content-Type", "application/json"}, {"x-wim-dax-api-token", api.token()}},
                       R"({"name":"x"})");
        EXPECT_EQ(reply.status, 422);
        // The text is compared to the letter. The posted body is 12 characters long, and the
        // missing field is noticed at its closing brace, hence column 12.
        EXPECT_EQ(reply.body,
                  "Failed to deserialize the JSON body into the target type: missing field "
                  "`device_name` at line 1 column 12");
    }
    EXPECT_FALSE(settings::field::selected_microphone(audio.settings));
}

TEST_F(AudioDeviceRoutes, AMicrophoneChoiceReopensAnOpenStreamAndAClamshellChoiceDoesNot) {
    audio.host->add_device(platform::audio::headless_microphone("usb", "USB Mic"));
    serve();
    ASSERT_TRUE(manager->start_microphone_stream().has_value());
    ASSERT_EQ(
        api.call("POST", "/v1/audio/clamshell-microphone", R"({"device_name":"USB Mic"})").status,
        200);
    // The open stream is still on the first microphone: the clamshell choice is stored without
    // touching it.
    EXPECT_EQ(audio.host->running_input_streams(DeviceId{"mic"}), 1u);
    EXPECT_EQ(audio.host->running_input_streams(DeviceId{"usb"}), 0u);
    ASSERT_EQ(api.call("POST", "/v1/audio/microphone", R"({"device_name":"USB Mic"})").status, 200);
    // The stream has moved: one runs on the new device and none is left on the old. The request
    // used the name "USB Mic", while the host counts by the id "usb".
    EXPECT_EQ(audio.host->running_input_streams(DeviceId{"usb"}), 1u);
    EXPECT_EQ(audio.host->running_input_streams(DeviceId{"mic"}), 0u);
}

}  // namespace
}  // namespace wim_dax::http_api
