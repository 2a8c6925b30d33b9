// The meeting capture bridge without a sound server, and the parts that need none.

#include <sys/wait.h>
#include <unistd.h>

#include "capture_test_kit.h"
#include "platform/process/process_tree.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

// Points PULSE_SERVER at a socket path in the temporary home where nothing listens, so these tests
// find no sound server even on a machine that runs one. The aliases below give the one fixture two
// suite names.
class NoSoundServer : public testing::Test {
protected:
    void SetUp() override {
        home_.set_env("PULSE_SERVER", "unix:" + (home_.root() / "no-server").string());
    }
    test::TempHome home_;
};

using MeetingCaptureBridge = NoSoundServer;
using MeetingCapabilities = NoSoundServer;

TEST_F(MeetingCaptureBridge, WithoutASoundServerTheCaptureFailsWithTheServersText) {
    Recorder recorder;
    void* handle = meeting_capture_start_apple(recorder.context(), 0, "", 1, Recorder::callback);
    ASSERT_NE(handle, nullptr);
    // The start itself succeeds and hands out a handle; the refused connection shows only in the
    // status.
    const auto failed = final_status(handle);
    EXPECT_EQ(failed.state, "failed");
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_NE(failed.error->find("Connection refused"), std::string::npos) << *failed.error;
    meeting_capture_release_apple(handle);
}

TEST_F(MeetingCaptureBridge, TheStatusIsCompactJsonOfStateAndError) {
    void* handle = meeting_capture_start_apple(0, 0, "", 0, Recorder::callback);
    ASSERT_NE(handle, nullptr);
    // Called for its wait alone, so that the text read next is that of a capture that has ended.
    final_status(handle);
    char* text = meeting_capture_status_apple(handle);
    ASSERT_NE(text, nullptr);
    const std::string status(text);
    meeting_capture_free_string_apple(text);
    meeting_capture_free_string_apple(nullptr);
    const auto json = nlohmann::json::parse(status);
    // dump() without an indent writes no spaces and sorts the keys, so this also fixes the order:
    // "error" comes before "state".
    EXPECT_EQ(status, json.dump()) << "compact";
    EXPECT_EQ(json.size(), 2u);
    EXPECT_EQ(json.at("state"), "failed");
    EXPECT_TRUE(json.at("error").is_string());
    meeting_capture_release_apple(handle);
}

TEST_F(MeetingCapabilities, WithoutASoundServerNothingIsSupported) {
    // Compared as parsed values, so key order does not matter here. Both permissions read true
    // although nothing is supported.
    EXPECT_EQ(capabilities(),
              nlohmann::json::parse(R"({"supported":false,"screen_permission":true,)"
                                    R"("microphone_permission":true,"applications":[],)"
                                    R"("microphones":[]})"));
    meeting_capture_request_permissions_apple();
}

TEST_F(MeetingCapabilities, AvailableSpaceIsTheVolumesFreeBytesOrMinusOne) {
    EXPECT_GT(meeting_capture_available_space_apple(home_.root().c_str()), 0);
    // A path that cannot be measured gives -1, which a full volume's 0 cannot be mistaken for.
    EXPECT_EQ(meeting_capture_available_space_apple((home_.root() / "missing").c_str()), -1);
}

TEST(MeetingCaptureBridgeProcess, AZombieOrAMissingProcessIsNotRunning) {
    EXPECT_TRUE(process::process_running(::getpid()));
    // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it copied from the test program.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    // Must come before waitpid: until the child is reaped its process id still exists, and that is
    // the zombie under test. It is polled because the child may not have exited yet when fork
    // returns.
    EXPECT_TRUE(eventually([&] { return !process::process_running(child); })) << "a zombie";
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(process::process_running(child));
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
