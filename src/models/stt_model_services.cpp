/*
 * Answers the model manager's questions about sidecar models and deletes their folders. Most calls
 * pass straight to the sidecar functions; deletion is worked out here, since it walks the
 * candidate folders and their leftovers. Callers get the class only through the factory, and the
 * secret store they hand over serves the token lookup alone.
 */
#include "models/stt_model_services.h"

#include <fmt/core.h>

#include "models/sidecar/hugging_face_token.h"
#include "models/sidecar/sidecar_stt_spec.h"

namespace wim_dax::models {
namespace {

class DefaultSttModelServices final : public SttModelServices {
public:
    explicit DefaultSttModelServices(std::shared_ptr<secrets::SecretStore> secrets)
        : secrets_(std::move(secrets)) {}

    bool is_sidecar_model(std::string_view model_id) const override {
        return sidecar::sidecar_stt_spec_for_model(model_id) != nullptr;
    }
    std::expected<std::optional<std::filesystem::path>, std::string> is_model_directory_complete(
        std::string_view model_id) const override {
        return sidecar::is_model_directory_complete(model_id);
    }
    std::vector<std::string> model_directory_has_required_files(
        std::string_view model_id, const std::filesystem::path& folder) const override {
        return sidecar::model_directory_has_required_files(model_id, folder);
    }
    std::optional<std::string> resolve_hugging_face_token() const override {
        // The store goes in as a plain pointer, null when none was given; the shared pointer in
        // this object keeps it alive during the call.
        auto token = sidecar::resolve_hugging_face_token(secrets_.get());
        if (!token) {
            return std::nullopt;
        }
        return std::move(token->token);
    }

    std::expected<bool, std::string> delete_model_directory(
        std::string_view model_id) const override {
        if (sidecar::sidecar_stt_spec_for_model(model_id) == nullptr) {
            return false;
        }
        auto folders = sidecar::sidecar_model_dir_for(model_id);
        if (!folders) {
            return std::unexpected(folders.error());
        }
        bool removed = false;
        for (const auto& folder : *folders) {
            for (const std::string_view suffix : {"", ".partial", ".extracting"}) {
                auto path = folder;
                // += joins without a separator, so "models/x" becomes its sibling
                // "models/x.partial"; /= would name a child inside the folder.
                path += suffix;
                auto gone = remove_if_present(path);
                if (!gone) {
                    // The first failure ends the whole deletion: what was removed before it stays
                    // removed, and the caller gets the error instead of `true`.
                    return std::unexpected(gone.error());
                }
                removed |= *gone;
            }
        }
        return removed;
    }

private:
    static std::expected<bool, std::string> remove_if_present(const std::filesystem::path& path) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // present and is removed. remove_all likewise deletes the link and not what it points to.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return false;
        }
        std::filesystem::remove_all(path, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to delete shared model directory '{}': {}",
                                               path.string(), error.message()));
        }
        return true;
    }

    std::shared_ptr<secrets::SecretStore> secrets_;
};

}  // namespace

std::shared_ptr<SttModelServices> default_stt_model_services(
    std::shared_ptr<secrets::SecretStore> secrets) {
    return std::make_shared<DefaultSttModelServices>(std::move(secrets));
}

}  // namespace wim_dax::models
