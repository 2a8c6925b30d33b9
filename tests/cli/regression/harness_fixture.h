/*
 * Prepares the input files of a regression run under a temporary home and calls run_harness in the
 * test process. The constructor fixes the manifest, settings and report paths in args_, the write
 * helpers fill the first two, run() passes args_ and the member engines, clients and secret store
 * to the harness, and report() parses the file left on disk. A test therefore writes its manifest
 * and settings before run() and calls report() after it. The members are public, so a test can
 * change args_ or script loader_ in between.
 */
#pragma once

// A regression run inside the test process: a temporary home with a settings file, a manifest
// and a models folder, scripted or real engines, refinement through the real provider client,
// and the console kept in a string.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "cli/regression/regression.h"
#include "platform/secrets/memory_secret_store.h"
#include "scripted_engines.h"
#include "settings/field/post_process_enabled.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace wim_dax::cli::regression::regression_test {

namespace fs = std::filesystem;

inline nlohmann::json manifest_entry(const std::string& id, const std::string& audio_path,
                                     const std::string& expected, double duration = 1.0) {
    return {{"id", id},
            {"audio_path", audio_path},
            {"expected_text", expected},
            {"source_relpath", "clips/" + id + ".flac"},
            {"duration_secs", duration},
            {"speaker_id", "84"},
            {"chapter_id", "121123"},
            {"utterance_id", id}};
}

// clip_count is taken from the list itself, so the two cannot disagree. An empty vector still
// becomes a JSON array, not null.
inline nlohmann::json manifest(const std::vector<nlohmann::json>& entries) {
    return {{"metadata",
             {{"dataset_id", "fixture"},
              {"dataset_url", "http://127.0.0.1/none"},
              {"license", "CC0"},
              {"generated_at", "2026-01-01T00:00:00Z"},
              {"clip_count", entries.size()}}},
            {"entries", nlohmann::json(entries)}};
}

class HarnessTest : public testing::Test {
public:
    HarnessTest() {
        // A proxy set in the surrounding shell could divert requests meant for a local fake
        // server. Both spellings are cleared because POSIX environment names are case sensitive.
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            home_.unset_env(name);
        }
        fs::create_directories(data_);
        args_.regression_manifest = (data_ / "manifest.json").string();
        args_.regression_settings_file = (data_ / "settings_store.json").string();
        args_.regression_output = report_path().string();
    }

    fs::path models_dir() const { return data_ / "models" / "stt"; }
    fs::path report_path() const { return data_ / "reports" / "report.json"; }

    void write_text(const fs::path& path, std::string_view text) {
        // An ofstream does not create folders, so the parent has to exist before the file is
        // opened.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void write_manifest(const std::vector<nlohmann::json>& entries) {
        write_text(*args_.regression_manifest, manifest(entries).dump(2));
    }
    // Refinement is switched off before the callback runs, so a test that needs it can switch it
    // back on there.
    void write_settings(const std::function<void(settings::AppSettings&)>& change = {}) {
        settings::SettingsCopy settings;
        settings::field::post_process_enabled(*settings) = false;
        if (change) {
            change(*settings);
        }
        const auto value = settings::settings_to_json_value(*settings).value();
        write_text(*args_.regression_settings_file, nlohmann::json{{"settings", value}}.dump());
    }

    std::expected<void, std::string> run() {
        console_.str("");
        return run_harness(
            args_,
            {.engines = loader_,
             .post_process = {.llm = llm_, .platform_llm = platform_llm_, .secrets = secrets_},
             .console = console_});
    }

    nlohmann::json report() const {
        return nlohmann::json::parse(::wim_dax::test::read_file(report_path()));
    }

    ::wim_dax::test::TempHome home_;
    // Initialised from home_, which must therefore stay declared above it.
    fs::path data_ = home_.root() / "regression";
    cli::CliArgs args_;
    ScriptedLoader loader_;
    actions::ProviderLlmClient llm_;
    actions::BridgePlatformLanguageModel platform_llm_;
    secrets::MemorySecretStore secrets_;
    std::ostringstream console_;
};

}  // namespace wim_dax::cli::regression::regression_test
