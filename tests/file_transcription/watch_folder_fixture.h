#pragma once

// A watch-folder manager over a host held in memory: settings the test edits, the progress
// events it records with their times, the blocking pool of a real task runtime, and a
// transcription the test scripts (its answer, a gate to hold it at, the calls it saw).

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_transcription/watch_folder_manager.h"
#include "platform/tasks/task_runtime.h"
#include "settings/app_settings.h"  // the host answers whole records
#include "stt/manager_harness.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::file_transcription::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Progress {
    std::string folder_id, source_path, stage;
    std::optional<std::string> message;
    Clock::time_point at;
};

class FakeWatchHost final : public WatchFolderHost {
public:
    settings::AppSettings get_settings() override {
        std::lock_guard lock(mutex_);
        return settings_;
    }
    void edit(const std::function<void(settings::AppSettings&)>& change) {
        std::lock_guard lock(mutex_);
        change(settings_);
    }
    void emit(std::string_view event, const nlohmann::json& payload) override {
        std::lock_guard lock(mutex_);
        if (event == "watch-folder-progress") {
            progress_.push_back({payload["folder_id"], payload["source_path"], payload["stage"],
                                 payload["message"].is_null()
                                     ? std::nullopt
                                     : std::optional<std::string>(payload["message"]),
                                 Clock::now()});
        }
        changed_.notify_all();
    }
    bool spawn_blocking(std::function<void()> task) override {
        return runtime_.spawn_blocking(std::move(task));
    }
    std::expected<void, std::string> check_managed_state() override { return managed_state; }
    // Reads the file as a real transcription does, so that its reading is seen by the watch.
    FileTranscriptionResult transcribe_file(const std::string& path) override {
        (void)test::read_file(path);
        {
            std::lock_guard lock(mutex_);
            transcribed_.push_back({path, Clock::now()});
            changed_.notify_all();
        }
        if (gate) {
            gate->wait_open();
        }
        std::lock_guard lock(mutex_);
        return answer;
    }

    std::vector<Progress> progress() {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<Progress> stages(std::string_view stage) {
        std::vector<Progress> found;
        for (auto& p : progress()) {
            if (p.stage == stage) {
                found.push_back(std::move(p));
            }
        }
        return found;
    }
    // Waits until `count` events of the stage arrived.
    bool wait_for(std::string_view stage, std::size_t count,
                  std::chrono::milliseconds limit = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::ranges::count_if(progress_, [&](const auto& p) {
                       return p.stage == stage;
                   }) >= static_cast<std::ptrdiff_t>(count);
        });
    }
    std::vector<std::pair<std::string, Clock::time_point>> transcribed() {
        std::lock_guard lock(mutex_);
        return transcribed_;
    }

    std::expected<void, std::string> managed_state;
    FileTranscriptionResult answer = history::TranscriptionFileResult{
        .text = "transcribed words", .segments = {{"transcribed words", 0, 1200}}};
    std::shared_ptr<stt::testing::Gate> gate;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    settings::AppSettings settings_;
    std::vector<Progress> progress_;
    std::vector<std::pair<std::string, Clock::time_point>> transcribed_;
    tasks::TaskRuntime runtime_{{.workers = 2}};
};

inline settings::WatchFolderConfig folder_config(
    std::string id, const std::filesystem::path& dir,
    settings::WatchFolderOutputFormat format = settings::WatchFolderOutputFormat::Text) {
    return {.id = std::move(id), .path = dir.string(), .output_format = format};
}

// Writes `bytes` in `staging_dir` (outside the watched folders) and moves the finished file
// into place, as a finished download.
inline void drop_file(const std::filesystem::path& staging_dir, const std::filesystem::path& target,
                      std::string_view bytes = "media") {
    const auto staging = staging_dir / target.filename();
    {
        std::ofstream out(staging, std::ios::binary);
        out << bytes;
    }
    std::filesystem::rename(staging, target);
}

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 10s) {
    const auto until = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace wim_dax::file_transcription::testing
