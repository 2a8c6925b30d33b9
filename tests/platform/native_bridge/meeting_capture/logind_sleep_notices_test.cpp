// logind's sleep notice on a private message bus that stands in for the system bus.

#include "platform/native_bridge/meeting_capture/logind_sleep_notices.h"

#include <systemd/sd-bus.h>

#include <atomic>

#include "capture_test_kit.h"
#include "support/temp_home.h"

namespace wim_dax::platform::native_bridge {
namespace {

using namespace test_kit;

// Sends what is still queued and closes the connection before dropping the reference; a plain
// unref would not flush.
struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

Bus connect_to(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) {
        return nullptr;
    }
    // Owned before the first step that can fail, so the early return below closes it.
    Bus owned(bus);
    // Being a bus client makes the connection greet the daemon and get its unique name, which
    // requesting a name later depends on.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        return nullptr;
    }
    return owned;
}

// May only queue the signal, so callers flush afterwards. sd-bus reads a "b" argument as an int,
// hence 1 or 0.
int prepare_for_sleep(sd_bus* bus, bool starting) {
    return sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                              "PrepareForSleep", "b", starting ? 1 : 0);
}

class MeetingCaptureBridgeSleep : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_daemon_.wait_for_output("\n", 5s)) << bus_daemon_.output();
        // The daemon prints its address as one line, and waiting for the newline ensures that it
        // is complete. It must be in the environment before the watch connects.
        address_ = bus_daemon_.output().substr(0, bus_daemon_.output().find('\n'));
        home_.set_env("DBUS_SYSTEM_BUS_ADDRESS", address_);
    }

    test::TempHome home_;
    test::BackgroundProcess bus_daemon_{{"dbus-daemon",
                                         "--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                                         "--print-address=1"}};
    std::string address_;
};

TEST_F(MeetingCaptureBridgeSleep, OnlyLogindsPrepareForSleepTrueIsANotice) {
    std::atomic<int> notices{0};
    LogindSleepNotices notices_source;
    auto watch = notices_source.watch([&] { ++notices; });
    ASSERT_NE(watch, nullptr);

    auto logind = connect_to(address_);
    ASSERT_NE(logind, nullptr);
    // Sent before it owns logind's name: any program could send this one.
    ASSERT_GE(prepare_for_sleep(logind.get(), true), 0);
    ASSERT_GE(sd_bus_request_name(logind.get(), "org.freedesktop.login1", 0), 0);
    // False is what logind sends on waking up, so it must not count.
    ASSERT_GE(prepare_for_sleep(logind.get(), false), 0);
    ASSERT_GE(prepare_for_sleep(logind.get(), true), 0);
    sd_bus_flush(logind.get());

    EXPECT_TRUE(eventually([&] { return notices.load() >= 1; }));
    // Three signals were sent and one may count. The pause gives a wrongly accepted one time to
    // show up, which waiting for "at least one" would not reveal.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(notices.load(), 1);

    watch.reset();
    ASSERT_GE(prepare_for_sleep(logind.get(), true), 0);
    sd_bus_flush(logind.get());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(notices.load(), 1) << "no notice once the watch has ended";
}

TEST(MeetingCaptureBridgeNoBus, WithoutASystemBusNothingIsWatched) {
    test::TempHome home;
    // A socket path inside the fresh home where nothing listens, so connecting fails and the watch
    // is null.
    home.set_env("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.root() / "no-bus").string());
    EXPECT_EQ(LogindSleepNotices().watch([] {}), nullptr);
}

}  // namespace
}  // namespace wim_dax::platform::native_bridge
