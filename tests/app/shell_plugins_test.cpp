/*
 * Checks which plugins the shell builder receives and what a built application then offers through
 * its handle. Each application is built from a new builder inside a temporary home: registration
 * comes first, then the build, and only then are states looked up by type. The last test builds no
 * application and calls the console log filter directly, with the environment variable as its
 * input.
 */
#include "app/shell_plugins.h"

#include <gtest/gtest.h>

#include "app/logging_setup.h"
#include "platform/clipboard/clipboard.h"
#include "platform/keyboard/global_shortcut_service.h"
#include "platform/opener/xdg_opener.h"
#include "platform/updater/updater.h"
#include "support/log_capture.h"
#include "support/recording_windows.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

TEST(ShellPlugins, RegisteredInTheirFixedOrderAndOfferedAsState) {
    test::TempHome home;
    shell::AppBuilder builder;
    register_shell_plugins(builder, {}, {{"wim_dax"}, "/"});
    // The comparison covers order as well as membership, so adding, removing or moving a plugin
    // means changing this list too.
    EXPECT_EQ(builder.plugins().names(),
              (std::vector<std::string_view>{"dialog", "log", "panels", "single-instance", "fs",
                                             "process", "os", "clipboard", "permissions", "opener",
                                             "store", "global-shortcut", "autostart", "updater"}));

    auto application = builder.build({"com.tavrolin.wimdax", "Wim Dax", "0"});
    ASSERT_TRUE(application) << application.error();
    EXPECT_FALSE(application->ended_with()) << "the first launch is the running instance";
    const auto& app = application->handle();
    const auto clipboard = app->try_state<clipboard::Clipboard>();
    // Fatal, unlike the EXPECT checks around it, because the next lines dereference the pointer.
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(clipboard->write_text("dictated"));
    EXPECT_EQ(clipboard->read_text().value(), "dictated");
    EXPECT_NE(app->try_state<platform::keyboard::GlobalShortcutService>(), nullptr);
    EXPECT_EQ(app->try_state<updater::Updater>()->check().error(),
              "This build has no update endpoint.");
    EXPECT_TRUE(std::filesystem::exists(home.data_dir() / "com.tavrolin.wimdax/logs/wim_dax.log"));
    EXPECT_TRUE(std::filesystem::exists(home.runtime_dir() / "com.tavrolin.wimdax.sock"));
}

TEST(ShellPlugins, TheOpenerIsXdgOpenOnADesktopOnly) {
    test::TempHome home;
    // With DISPLAY unset in both rounds, only the windows object given to the builder differs, so
    // the opener must follow from that.
    home.unset_env("DISPLAY");
    for (const bool desktop : {false, true}) {
        shell::AppBuilder builder;
        if (desktop) {
            builder.windows(std::make_shared<test::RecordingWindows>());
        }
        register_shell_plugins(builder, {}, {{"wim_dax"}, "/"});
        auto application = builder.build({"com.tavrolin.wimdax", "Wim Dax", "0"});
        ASSERT_TRUE(application) << application.error();
        const auto opener = application->handle()->try_state<opener::Opener>();
        // Both casts give null for a missing opener, so it fails one check in either round: the
        // second when desktop is false, the first when it is true.
        EXPECT_EQ(dynamic_cast<opener::XdgOpener*>(opener.get()) != nullptr, desktop);
        EXPECT_EQ(dynamic_cast<opener::HeadlessOpener*>(opener.get()) != nullptr, !desktop);
    }
}

TEST(LoggingSetup, ABlankOrUnreadableFilterFallsBackToInfo) {
    const struct {
        const char* value;
        // True only for "loud": it gets the Info level like the unset and blank cases, but with
        // one warning.
        bool warned;
    } cases[] = {{nullptr, false}, {"  ", false}, {"debug", false}, {"loud", true}};
    for (const auto& c : cases) {
        test::TempHome home;
        if (c.value != nullptr) {
            home.set_env(kLogFilterVariable, c.value);
        }
        // Must exist before the filter is read, or the warning would be logged with nothing
        // capturing it.
        test::LogCapture logs;
        const auto filter = console_filter_from_env();
        // The null test comes first because a string_view must not be built from a null pointer.
        const bool debug = c.value != nullptr && std::string_view(c.value) == "debug";
        EXPECT_EQ(filter.allows(log::Level::Debug, "tray"), debug);
        EXPECT_TRUE(filter.allows(log::Level::Info, "tray"));
        EXPECT_EQ(logs.count(log::Level::Warn, "Ignoring WIM_DAX_LOG value 'loud': "),
                  c.warned ? 1u : 0u);
    }
}

}  // namespace
}  // namespace wim_dax::app
