#pragma once

// What the model platform needs of speech synthesis: the synthesis catalogue, the rows of the
// verified synthesis collection, pack installation and the model usage count, which the speech
// manager shares. The speech subsystem gives the catalogue and the installer through its
// TtsManager; until it does, the catalogue is empty and nothing installs.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/download_progress.h"
#include "models/model_platform.h"
#include "models/model_usage.h"
#include "settings/settings_types.h"

namespace wim_dax::models {

// Downloads and installs one voice pack or model by id; blocks.
using TtsPackInstaller =
    std::function<std::expected<void, std::string>(std::string_view id, const CancelFlag& cancel)>;

class TtsManager {
public:
    // The count is shared with the speech manager that plays and renders. Without an installer
    // nothing installs.
    explicit TtsManager(
        std::shared_ptr<ModelUsageRegistry> usage = std::make_shared<ModelUsageRegistry>(),
        TtsPackInstaller installer = {})
        : usage_(std::move(usage)), installer_(std::move(installer)) {}
    virtual ~TtsManager() = default;

    // The providers and rows of the synthesis domain; never fails.
    virtual DomainCatalog speech_runtime_catalog(const settings::AppSettings& settings) = 0;
    // The built-in runtime or MLX model a repository holds; the speech tables know.
    virtual std::optional<std::string> sidecar_model_id_for_repo(
        std::string_view repo_id) const = 0;
    // Downloads and installs a voice pack or model by id; "Download cancelled." once `cancel`
    // is raised. Callers that cannot cancel pass none.
    virtual std::expected<void, std::string> install_tts_pack(std::string_view id,
                                                              const CancelFlag& cancel);

    // The plays, renders and conversions that use each model now.
    ModelUsageRegistry& model_usage() { return *usage_; }

private:
    std::shared_ptr<ModelUsageRegistry> usage_;
    TtsPackInstaller installer_;
};

DomainCatalog build_speech_runtime_catalog(TtsManager& manager,
                                           const settings::AppSettings& settings);

// Adds the "Hugging Face TTS Verified" provider and one row per repository the catalogue does
// not know yet, each marked downloaded when its folder in the synthesis store holds anything.
void hf_tts_collection_entries(TtsManager& manager, DomainCatalog& catalog,
                               const std::vector<std::string>& repo_ids);

// The last "/"-separated name with "-GGUF" and "-gguf" removed and "_" made a space.
std::string gguf_repo_label(std::string_view repo_id);

// `hf_tts_store_dir` joined with the repository id made one safe folder name; none when the
// store folder cannot be resolved.
std::optional<std::filesystem::path> tts_hf_model_dir(std::string_view repo_id);

// Every character other than an ASCII letter, digit, "-", "_" or "." made one "_", however many
// bytes it takes.
std::string sanitize_path_component(std::string_view text);

}  // namespace wim_dax::models
