#pragma once

// The texts of the `show-notice-overlay` events that the overlay's page receives over the test
// bridge of a running program (started with WIM_DAX_TEST_BRIDGE), and what a dictation that was
// not pasted leaves.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "dictation_fixture.h"
#include "support/background_process.h"
#include "support/eventually.h"

namespace wim_dax::test {

class OverlayNotices {
public:
    explicit OverlayNotices(const nlohmann::json& bridge)
        : client_(std::stoi(bridge["origin"].get<std::string>().substr(17)), bridge["origin"]) {
        client_.send(
            {{"type", "hello"}, {"token", bridge["token"]}, {"label", "recording_overlay"}});
        ready_ = client_.receive().message.has_value();
        reader_ = std::thread([this] { read(); });
    }
    ~OverlayNotices() { reader_.join(); }
    bool ready() const { return ready_; }
    std::vector<std::string> texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    // Until the program goes: a read given up leaves the socket unusable.
    void read() {
        for (;;) {
            const auto got = client_.receive(std::chrono::hours(1));
            if (!got.message)
                return;
            if (got.message->value("event", "") != "show-notice-overlay")
                continue;
            std::lock_guard lock(mutex_);
            texts_.push_back((*got.message)["payload"].value("text", ""));
        }
    }

    test::BridgeClient client_;
    bool ready_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    std::thread reader_;
};

// The first dictation was not pasted: the overlay showed `note` alone, and its history entry
// keeps the words with that note and no pasted text.
inline void expect_not_pasted(const OverlayNotices& notices, const BackgroundProcess& app,
                              const std::filesystem::path& history_db, std::string_view note) {
    EXPECT_TRUE(
        eventually([&] { return notices.texts() == std::vector<std::string>{std::string(note)}; },
                   std::chrono::seconds(10)))
        << app.output();
    const auto rows = history_rows(history_db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, kGoForwardText);
    EXPECT_EQ(rows[0].pasted_text, std::nullopt) << "nothing was pasted";
    EXPECT_EQ(rows[0].delivery_note, note);
    EXPECT_EQ(app.output().find("Failed to paste transcription"), std::string::npos)
        << app.output();
}

}  // namespace wim_dax::test
