#pragma once

// What the model manager needs of the transcription side: the sidecar models' folders and
// required files, and the Hugging Face token. The transcription manager may give its own.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secrets/secret_store.h"

namespace wim_dax::models {

class SttModelServices {
public:
    virtual ~SttModelServices() = default;

    virtual bool is_sidecar_model(std::string_view model_id) const = 0;
    // The first candidate folder of a sidecar model that misses no required file.
    virtual std::expected<std::optional<std::filesystem::path>, std::string>
    is_model_directory_complete(std::string_view model_id) const = 0;
    virtual std::vector<std::string> model_directory_has_required_files(
        std::string_view model_id, const std::filesystem::path& folder) const = 0;
    virtual std::optional<std::string> resolve_hugging_face_token() const = 0;
    // Removes every candidate folder of a sidecar model with its ".partial" and ".extracting"
    // siblings; true when anything was removed, false for any other model.
    virtual std::expected<bool, std::string> delete_model_directory(
        std::string_view model_id) const = 0;
};

// Over the built-in sidecar table and the token sources; `secrets` may be null.
std::shared_ptr<SttModelServices> default_stt_model_services(
    std::shared_ptr<secrets::SecretStore> secrets);

}  // namespace wim_dax::models
