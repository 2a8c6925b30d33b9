/*
 * Answers the manager's questions about models by passing each one on to the model manager or to
 * the recognition-model services, adding no caching or checks of its own.
 */
#include "stt/model_lookup.h"

namespace wim_dax::stt {
namespace {

class ManagerLookup final : public ModelLookup {
public:
    ManagerLookup(std::shared_ptr<models::ModelManager> manager,
                  std::shared_ptr<models::SttModelServices> services)
        : manager_(std::move(manager)), services_(std::move(services)) {}

    std::optional<models::ModelInfo> get_model_info(std::string_view model_id) const override {
        return manager_->get_model_info(model_id);
    }

    std::filesystem::path models_dir() const override { return manager_->models_dir(); }

    // The one question that goes to the services; the other two go to the model manager.
    std::expected<std::optional<std::filesystem::path>, std::string> is_model_directory_complete(
        std::string_view model_id) const override {
        return services_->is_model_directory_complete(model_id);
    }

private:
    // Shared ownership keeps both objects alive for as long as the lookup is in use.
    std::shared_ptr<models::ModelManager> manager_;
    std::shared_ptr<models::SttModelServices> services_;
};

}  // namespace

std::shared_ptr<ModelLookup> model_manager_lookup(
    std::shared_ptr<models::ModelManager> manager,
    std::shared_ptr<models::SttModelServices> services) {
    return std::make_shared<ManagerLookup>(std::move(manager), std::move(services));
}

}  // namespace wim_dax::stt
