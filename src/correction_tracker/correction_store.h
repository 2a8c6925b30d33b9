#pragma once

// The corrections database in the data directory; the learned corrections live there.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/sqlite/sqlite.h"
#include "settings/app_settings.h"

namespace wim_dax::correction_tracker {

inline constexpr std::string_view kCorrectionsFile = "corrections.db";

class CorrectionStore {
public:
    // Opens the database, creating it when missing; fails with SQLite's message.
    static std::expected<std::shared_ptr<CorrectionStore>, std::string> open(
        const std::filesystem::path& data_dir);

    const std::filesystem::path& path() const { return path_; }

private:
    CorrectionStore(std::filesystem::path path, sqlite::Connection connection)
        : path_(std::move(path)), connection_(std::move(connection)) {}

    std::filesystem::path path_;
    sqlite::Connection connection_;
};

// The personal dictionary with the learned corrections for the target application merged in.
// Nothing is learned yet in this build, so it is the personal dictionary as it stands.
std::vector<settings::DictionaryEntry> load_active_corrections(
    const settings::AppSettings& settings, const CorrectionStore& store,
    const std::optional<std::string>& target_bundle_id);

// What the correction tracker watches right now; nothing until a dictation is delivered.
struct CorrectionMonitorState {};

}  // namespace wim_dax::correction_tracker
