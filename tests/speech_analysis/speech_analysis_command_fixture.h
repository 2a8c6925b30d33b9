#pragma once

// The speech-analysis commands registered over a real history manager, settings file and event
// recorder in a temporary data folder, with the thread each command body runs on recorded.

#include <pthread.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "commands/speech_analysis/speech_analysis_commands.h"
#include "history/history_fixture.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "support/file_bytes.h"

namespace wim_dax::speech_analysis {

namespace commands = wim_dax::commands::speech_analysis;

struct SeenThread {
    std::string name;
    std::size_t stack_size = 0;
};

inline std::size_t current_stack_size() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

class SpeechAnalysisCommands : public history::test_support::HistoryTest {
protected:
    SpeechAnalysisCommands() { services().analysis_catalog = &catalog_; }

    // Registers the commands with `start` as the thread starter; the default records what
    // each command thread says of itself and then runs the body on it.
    void open(threads::ThreadStarter start = {}) {
        if (!start) {
            start = [this](threads::ThreadOptions options, std::function<void()> body) {
                starts_.fetch_add(1);
                return threads::spawn_detached(std::move(options), [this, body = std::move(body)] {
                    {
                        std::lock_guard lock(mutex_);
                        seen_.push_back({threads::current_thread_name(), current_stack_size()});
                    }
                    body();
                });
            };
        }
        manager();
        commands_ = std::make_unique<platform::CommandDispatcher>();
        ASSERT_TRUE(commands::register_speech_analysis_commands(
            *commands_, std::make_shared<const commands::SpeechAnalysisCommandServices>(
                            commands::SpeechAnalysisCommandServices{
                                .history = std::shared_ptr<const history::HistoryManager>(
                                    std::shared_ptr<void>(), &manager()),
                                .stt_models = models::default_stt_model_services(secrets_),
                                .downloads = downloads_,
                                .runtime = runtime_,
                                .installers = installers_,
                                .start_thread = std::move(start)})));
    }

    platform::CommandResult call(std::string_view name,
                                 const nlohmann::json& arguments = nlohmann::json::object()) {
        return commands_->invoke(name, "main", arguments);
    }

    // The file once every change made so far is written (the store saves in the background).
    std::string stored_settings() {
        settings_.flush();
        return test::read_file(data_dir() / "settings_store.json");
    }

    AppSpeechAnalysisCatalog catalog_;
    std::shared_ptr<commands::SpeechAnalysisDownloads> downloads_ =
        std::make_shared<commands::SpeechAnalysisDownloads>();
    std::shared_ptr<tasks::TaskRuntime> runtime_ =
        std::make_shared<tasks::TaskRuntime>(tasks::TaskRuntimeOptions{.workers = 1});
    // What a finished download would install; none of them builds anything here.
    commands::SpeechAnalysisRuntimeInstallers installers_{
        .gemma_audio = [](platform::EventSink*) { return std::expected<void, std::string>(); },
        .speech_analysis = [](platform::EventSink*) { return std::expected<void, std::string>(); },
        .mlx_audio = [](platform::EventSink*) { return std::expected<void, std::string>(); }};
    std::unique_ptr<platform::CommandDispatcher> commands_;
    std::atomic<int> starts_{0};
    std::mutex mutex_;
    std::vector<SeenThread> seen_;
};

}  // namespace wim_dax::speech_analysis
