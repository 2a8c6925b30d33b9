#pragma once

// The history commands as a page calls them through the router: a real history.db and
// recordings folder beside the settings file, an opener that records what it was asked to
// reveal, and a scripted file transcriber for the speaker analysis.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/history/history_commands.h"
#include "commands/setting_commands_fixture.h"
#include "history_files.h"
#include "speech_analysis_fakes.h"

namespace wim_dax::commands::history::test {

// Keeps every path it is asked to reveal; fails with `failure` when one is set.
class RecordingOpener final : public opener::Opener {
public:
    std::expected<void, std::string> open_url(std::string_view) override { return {}; }
    std::expected<void, std::string> open_path(const std::filesystem::path&) override { return {}; }
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override {
        revealed.push_back(path);
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    }

    std::vector<std::filesystem::path> revealed;
    std::optional<std::string> failure;
};

class HistoryCommandsTest : public commands::test::SettingCommandsTest,
                            public wim_dax::history::test_support::HistoryFiles {
protected:
    HistoryCommandsTest()
        : HistoryFiles([this] { return manager_->db_path().parent_path(); }, [] {}) {
        home_.set_env("TZ", "UTC0");
        auto created = wim_dax::history::HistoryManager::create({
            .settings = &settings_,
            .events = &events_,
            .file_transcriber = &transcriber_,
            .analysis_catalog = &catalog_,
        });
        EXPECT_TRUE(created.has_value()) << (created ? "" : created.error());
        manager_ = std::make_shared<wim_dax::history::HistoryManager>(std::move(*created));
        auto services = std::make_shared<const HistoryCommandServices>(HistoryCommandServices{
            .manager = manager_,
            .settings =
                std::shared_ptr<settings::SettingsService>(std::shared_ptr<void>(), &settings_),
            .opener = opener_,
        });
        EXPECT_TRUE(register_history_commands(dispatcher_, services));
        events_.clear();
    }

    // The error text of a call that must fail.
    std::string failure(std::string_view command, const nlohmann::json& arguments) {
        auto result = call(command, arguments);
        EXPECT_FALSE(result.has_value()) << command << " " << arguments.dump();
        return result ? std::string() : result.error();
    }

    std::size_t updates() const { return events_.count("history-updated"); }

    wim_dax::history::test_support::ScriptedTranscriber transcriber_;
    wim_dax::history::test_support::FakeCatalog catalog_;
    std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
    std::shared_ptr<wim_dax::history::HistoryManager> manager_;
};

}  // namespace wim_dax::commands::history::test
