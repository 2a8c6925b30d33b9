/*
 * Checks how XdgOpener::reveal_path shows a file: through a file manager on the session bus when
 * one owns the name, else by handing the containing folder to `xdg-open`. Both ends are faked.
 * FakeFileManager answers D-Bus calls on a thread of its own and records the URIs, while a shell
 * script put first on PATH writes its argument to a file. The tests share one bus, so a fake
 * manager has to give the name back before the next test begins.
 */
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/opener/file_manager_reveal.h"
#include "platform/opener/xdg_opener.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::opener {
namespace {

namespace fs = std::filesystem;

// The signature has to agree with the "(as&s)" that on_call unpacks: GDBus checks a call's
// arguments against this description before on_call runs.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

// A file manager on the test's own session bus that records what it is asked to show. It owns
// the name from its start until it goes away.
class FakeFileManager {
public:
    // Returns once serve() has had its answer about the name. The wait tests ready_done_, so it
    // also ends when the thread got there first.
    explicit FakeFileManager(const std::string& address)
        : thread_([this, address] { serve(address); }) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return ready_done_; });
    }

    ~FakeFileManager() {
        // Quitting makes g_main_loop_run return in serve(), which then releases the name and
        // closes the connection. The join waits for all of that, so the next test starts without
        // an owner.
        g_main_loop_quit(loop_);
        thread_.join();
    }

    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

    // Read without the lock: serve() sets it once, before it sets ready_done_ under the mutex, and
    // the constructor has waited for that.
    bool owns_name() const { return owns_name_; }

private:
    // Runs on the serve() thread, while shown() is called from the test's thread, hence the lock.
    // The URIs are recorded before the reply is sent, so a caller that has the reply finds them in
    // shown().
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        GVariantIter* uris = nullptr;
        const char* startup = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        const char* uri = nullptr;
        auto* manager = static_cast<FakeFileManager*>(self);
        while (g_variant_iter_next(uris, "&s", &uri)) {
            std::lock_guard lock(manager->mutex_);
            manager->shown_.emplace_back(uri);
        }
        g_variant_iter_free(uris);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    void serve(const std::string& address) {
        GMainContext* context = g_main_context_new();
        // GDBus delivers calls to the context that is the thread's default at registration.
        // Without this push, on_call would wait on the global default context, which nothing here
        // runs.
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
        // Registered before the name is asked for, so that whoever finds an owner of the name also
        // finds the object behind it.
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", kFileManagerBusName, 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        guint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        // A failed call leaves result at 0 and so counts as not owning the name.
        owns_name_ = result == 1;
        {
            std::lock_guard lock(mutex_);
            ready_done_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        // Released by a call, so the bus no longer names an owner once the fake is gone.
        g_variant_unref(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", kFileManagerBusName), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    bool ready_done_ = false;
    bool owns_name_ = false;
    std::vector<std::string> shown_;
    GMainLoop* loop_ = nullptr;
    // Declared last because members are initialised in this order: the thread starts in the
    // initialiser list and uses the members above at once.
    std::thread thread_;
};

// One private session bus for the whole program: the process keeps its connection to it.
class RevealOnABus : public ::testing::Test {
protected:
    // g_test_dbus_up also points DBUS_SESSION_BUS_ADDRESS at the new bus, so code that asks for
    // the session bus gets this one.
    static void SetUpTestSuite() {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    static void TearDownTestSuite() { g_test_dbus_down(bus_), g_object_unref(bus_); }

    static std::string address() { return g_test_dbus_get_bus_address(bus_); }

    // A fake `xdg-open` first on PATH that writes its one argument to `opened`, or fails.
    void fake_xdg_open(bool succeeds) {
        const fs::path bin = home_.root() / "bin";
        test::write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened_.string() +
                                               "'\n" + (succeeds ? "" : "exit 4\n"));
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
    }

    static GTestDBus* bus_;
    test::TempHome home_;
    fs::path opened_ = home_.root() / "opened";
};

GTestDBus* RevealOnABus::bus_ = nullptr;

TEST_F(RevealOnABus, TheFileManagerOnTheBusShowsTheFileAndNoFolderIsOpened) {
    fake_xdg_open(true);
    FakeFileManager manager(address());
    ASSERT_TRUE(manager.owns_name());
    const fs::path file = home_.root() / "a recording #1.wav";
    test::write_file(file, "RIFF");

    ASSERT_TRUE(XdgOpener().reveal_path(file));
    const auto shown = manager.shown();
    ASSERT_EQ(shown.size(), 1u);
    // Spaces become %20 and "#" becomes %23, so " #1" turns into "%20%231". A bare "#" would start
    // a URI fragment and cut the name short.
    EXPECT_EQ(shown[0], "file://" + (home_.root() / "a%20recording%20%231.wav").string());
    EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(RevealOnABus, WithoutAFileManagerTheContainingFolderIsOpened) {
    fake_xdg_open(true);
    const fs::path file = home_.root() / "recordings" / "a.wav";
    ASSERT_TRUE(XdgOpener().reveal_path(file));
    EXPECT_EQ(test::read_file(opened_), file.parent_path().string());
}

// The script exits with 4 and nobody owns the bus name. One error has to carry both reasons, so it
// is searched for each.
TEST_F(RevealOnABus, WhenBothWaysFailTheAnswerGivesEachReason) {
    fake_xdg_open(false);
    const auto revealed = XdgOpener().reveal_path(home_.root() / "a.wav");
    ASSERT_FALSE(revealed);
    EXPECT_NE(revealed.error().find("no file manager owns org.freedesktop.FileManager1"),
              std::string::npos)
        << revealed.error();
    EXPECT_NE(revealed.error().find("xdg-open failed with exit status 4"), std::string::npos)
        << revealed.error();
}

}  // namespace
}  // namespace wim_dax::opener
