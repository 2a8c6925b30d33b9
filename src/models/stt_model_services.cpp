#include "models/stt_model_services.h"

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
        auto token = sidecar::resolve_hugging_face_token(secrets_.get());
        if (!token) {
            return std::nullopt;
        }
        return std::move(token->token);
    }

private:
    std::shared_ptr<secrets::SecretStore> secrets_;
};

}  // namespace

std::shared_ptr<SttModelServices> default_stt_model_services(
    std::shared_ptr<secrets::SecretStore> secrets) {
    return std::make_shared<DefaultSttModelServices>(std::move(secrets));
}

}  // namespace wim_dax::models
