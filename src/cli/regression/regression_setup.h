#pragma once

// Everything a regression run settles before its first clip: the files it uses, the settings
// record, the model and its path, and the entries after the limit.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_args/cli_args.h"
#include "cli/regression/regression_records.h"
#include "models/model_info.h"
#include "settings/settings_copy.h"

namespace wim_dax::cli::regression {

inline constexpr std::string_view kDefaultReportPath =
    "test-data/audio-regression/reports/latest-report.json";

struct RegressionModelSpec {
    std::string_view id;
    std::string_view relative_path;  // empty for the system speech rows
    models::EngineType engine;
};

// The models a regression can run, by id (compared exactly).
std::span<const RegressionModelSpec> regression_model_table();

struct ResolvedModel {
    std::filesystem::path path;
    models::EngineType engine;
};

std::expected<ResolvedModel, std::string> resolve_regression_model(
    std::string_view model_id, const std::filesystem::path& models_dir);

// The application's settings file, or the same place relative to the working directory when no
// data folder is known.
std::filesystem::path default_regression_settings_path();

// The defaults when the file cannot be found; the record as stored otherwise.
std::expected<settings::AppSettings, std::string> read_regression_settings(
    const std::filesystem::path& settings_path);

// `<settings folder>/models/stt`.
std::expected<std::filesystem::path, std::string> regression_models_dir(
    const std::filesystem::path& settings_path);

struct RegressionSetup {
    settings::SettingsCopy settings;
    std::filesystem::path settings_path;
    std::string manifest_path;
    std::filesystem::path report_path;
    std::string model_id;
    ResolvedModel model;
    std::vector<RegressionEntry> entries;
    bool skip_post_process = false;
};

// The setup steps up to the engine, in order; the first failure is the run's message.
std::expected<RegressionSetup, std::string> prepare_regression(const cli::CliArgs& args);

// "Running regression on N clips with model 'id'", and whether post-processing is skipped.
std::string regression_banner(const RegressionSetup& setup);

}  // namespace wim_dax::cli::regression
