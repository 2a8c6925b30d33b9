#pragma once

// A temporary data folder with real settings, an event recorder and a history manager over a
// real `history.db`, plus helpers that write rows and recordings directly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "history/history_manager.h"
#include "history_files.h"
#include "platform/secrets/memory_secret_store.h"
#include "platform/sqlite/sqlite.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::history::test_support {

class HistoryTest : public ::testing::Test, public HistoryFiles {
protected:
    HistoryTest();

    // The manager, created on first use with the services below.
    HistoryManager& manager();
    HistoryServices& services() { return services_; }

    void change_settings(const std::function<void(settings::AppSettings&)>& change);

    test::TempHome home_;
    test::EventRecorder events_;
    std::shared_ptr<secrets::MemorySecretStore> secrets_ =
        std::make_shared<secrets::MemorySecretStore>();
    settings::SettingsService settings_;
    HistoryServices services_;
    std::optional<HistoryManager> manager_;
};

// Seconds since the epoch of a UTC calendar time.
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace wim_dax::history::test_support
