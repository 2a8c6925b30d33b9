#pragma once

// A dictation of the running program under a Wayland compositor of the test's own
// (`CompositorTest`: test::SwayTest or test::WestonTest): a session bus (whose activation also
// starts the accessibility bus), a tray host and a PulseAudio daemon whose microphone hears what
// plays into its sink. The program is stopped before any of them goes. The including target
// defines WIM_DAX_STATUS_NOTIFIER_WATCHER.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/sqlite/sqlite.h"

#include "support/background_process.h"
#include "support/pulse_daemon.h"
#include "support/session_bus.h"
#include "support/status_notifier_watcher.h"

namespace wim_dax::test {

template <class CompositorTest>
class WaylandDictationDesktop : public CompositorTest {
protected:
    void SetUp() override {
        CompositorTest::SetUp();
        if (this->IsSkipped())
            return;
        this->home_.set_env("WIM_DAX_LOG",
                            "info,wim_dax::actions=debug,wim_dax::transcription_coordinator=debug,"
                            "single_instance=debug,wim_dax::overlay=debug");
        this->home_.set_env("GDK_BACKEND", "wayland");
        this->home_.unset_env("AT_SPI_BUS_ADDRESS");
        auto bus = start_session_bus(this->home_);
        ASSERT_TRUE(bus) << bus.error();
        bus_ = std::move(*bus);
        // Without a tray a hidden start would show the main window, which takes the focus.
        auto tray_host = StatusNotifierWatcher::start();
        ASSERT_TRUE(tray_host) << tray_host.error();
        tray_host_ = std::move(*tray_host);
        pulse_ = std::make_unique<PulseDaemon>(this->home_);
        if (!pulse_->ready())
            GTEST_SKIP() << pulse_->failure();
    }

    void TearDown() override {
        using namespace std::chrono_literals;
        if (app_ && !app_->wait(0ms)) {
            app_->send_signal(SIGTERM);
            // A hang guard: the sanitised program checks its heap for leaks as it ends.
            EXPECT_EQ(app_->wait(120s), 0) << app_->output();
        }
        app_.reset();
        pulse_.reset();
        tray_host_.reset();
        bus_.reset();
        CompositorTest::TearDown();
    }

    std::filesystem::path data_dir() const {
        return this->home_.data_dir() / "com.tavrolin.wimdax";
    }

    // The application the history entry names.
    std::string history_app_id() const {
        auto connection = sqlite::Connection::open(this->data_dir() / "history.db");
        EXPECT_TRUE(connection) << connection.error().message;
        auto row = connection->prepare(
            "SELECT screen_context_metadata FROM transcription_history ORDER BY id");
        EXPECT_TRUE(row) << row.error().message;
        if (!row || !row->step().value_or(false))
            return {};
        const auto metadata = nlohmann::json::parse(row->column_text(0), nullptr, false);
        return metadata.is_object() ? metadata.value("active_app_bundle_id", "") : "";
    }

    std::unique_ptr<BackgroundProcess> bus_;
    std::unique_ptr<StatusNotifierWatcher> tray_host_;
    std::unique_ptr<PulseDaemon> pulse_;
    std::unique_ptr<BackgroundProcess> app_;
};

}  // namespace wim_dax::test
