/*
 * Wires a history manager to real settings, an in-memory secret store and an event recorder, all
 * under a temporary home. The manager is created lazily, so a test can change settings or place
 * files before the database is first opened.
 */
#include "history_fixture.h"

#include <ctime>

#include <fmt/core.h>

#include "history/task_runner.h"
#include "settings/settings_copy.h"

namespace wim_dax::history::test_support {

// The base class is built before home_ and manager_, so it gets callbacks that are run later
// instead of ready paths.
HistoryTest::HistoryTest()
    : HistoryFiles([this] { return home_.data_dir() / "com.tavrolin.wimdax"; },
                   [this] { (void)manager(); }),
      settings_(settings::SettingsServiceOptions{
          .store_path =
              [this] {
                  return std::expected<std::filesystem::path, std::string>(data_dir() /
                                                                           "settings_store.json");
              },
          .secrets = secrets_,
          .events = &events_,
      }) {
    // Makes local time equal UTC, whatever zone the machine is in.
    home_.set_env("TZ", "UTC0");
    services_.settings = &settings_;
    services_.events = &events_;
    std::filesystem::create_directories(data_dir());
}

HistoryManager& HistoryTest::manager() {
    if (!manager_) {
        auto created = HistoryManager::create(services_);
        if (!created) {
            ADD_FAILURE() << created.error();
            // There is no manager to return a reference to, so the process stops.
            std::abort();
        }
        manager_ = std::move(*created);
    }
    return *manager_;
}

void HistoryTest::change_settings(const std::function<void(settings::AppSettings&)>& change) {
    auto copy = settings::read_copy(settings_);
    change(*copy);
    settings::write_copy(settings_, copy);
}

// tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. timegm reads
// the fields as UTC and ignores TZ.
std::int64_t utc_seconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

}  // namespace wim_dax::history::test_support
