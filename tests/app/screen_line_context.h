#pragma once

// A dictation's screen context as the running program reads it from a known line on the screen:
// the picture of that line, the settings of a capture at every dictation with the local API on
// for the diagnostics (its token kept in an unlocked keyring), and what the history and the
// diagnostics then say.

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "platform/sqlite/sqlite.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/session_bus.h"

namespace wim_dax::test {

inline constexpr const char* kScreenLine = "Quarterly budget review";

// The line in black on a white picture of a 1280 by 800 screen.
inline void write_screen_line(const std::filesystem::path& png) {
    ASSERT_EQ(run_process({"convert", "-size", "1280x800", "xc:white", "-font", "DejaVu-Sans",
                           "-pointsize", "44", "-fill", "black", "-annotate", "+20+60", kScreenLine,
                           png.string()})
                  .exit_code,
              0);
}

// The local API's token goes into the secret store: callers unlock a keyring on the session bus
// first (unlock_keyring).
struct ScreenLineApi {
    std::uint16_t port = free_loopback_ports(1).front();
    std::string token = std::string(64, 'w');

    // A capture at every dictation, given the time OCR takes on a busy machine.
    void settings(nlohmann::json& s) const {
        s["screen_context_stale_threshold_ms"] = 60000;
        s["screen_context_ocr_timeout_ms"] = 10000;
        s["screen_context_pause_on_idle"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
    }

    // The first dictation's screen context holds the line read from the screen, and the
    // diagnostics name `route`.
    void expect_read(const std::filesystem::path& history, const std::string& route,
                     const std::string& output) const {
        using namespace std::chrono_literals;
        auto connection = sqlite::Connection::open(history);
        ASSERT_TRUE(connection) << connection.error().message;
        auto row = connection->prepare("SELECT screen_context_metadata FROM transcription_history");
        ASSERT_TRUE(row && row->step().value_or(false)) << output;
        const auto metadata = nlohmann::json::parse(row->column_text(0), nullptr, false);
        ASSERT_TRUE(metadata.is_object()) << output;
        EXPECT_EQ(metadata.value("capture_status", ""), "ready") << metadata << output;
        EXPECT_NE(metadata.value("summary", "").find(kScreenLine), std::string::npos) << metadata;

        httplib::Client api("127.0.0.1", port);
        api.set_read_timeout(10s);
        const auto reply =
            api.Get("/v1/screen-context/diagnostics", {{"x-wim-dax-api-token", token}});
        ASSERT_TRUE(reply && reply->status == 200) << output;
        const auto diagnostics = nlohmann::json::parse(reply->body, nullptr, false);
        EXPECT_EQ(diagnostics.value("capture_route", nlohmann::json()), route) << reply->body;
    }
};

}  // namespace wim_dax::test
