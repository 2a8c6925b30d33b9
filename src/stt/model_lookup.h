#pragma once

// What the manager asks of the model catalogue: a model's record, the models folder and the
// completeness of a server model's folder.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "models/model_info.h"
#include "models/model_manager.h"
#include "models/stt_model_services.h"

namespace wim_dax::stt {

class ModelLookup {
public:
    virtual ~ModelLookup() = default;
    virtual std::optional<models::ModelInfo> get_model_info(std::string_view model_id) const = 0;
    virtual std::filesystem::path models_dir() const = 0;
    // The first complete folder of a server model, none, or an error text.
    virtual std::expected<std::optional<std::filesystem::path>, std::string>
    is_model_directory_complete(std::string_view model_id) const = 0;
};

// Over the shared model manager and the recognition-model services.
std::shared_ptr<ModelLookup> model_manager_lookup(
    std::shared_ptr<models::ModelManager> manager,
    std::shared_ptr<models::SttModelServices> services);

}  // namespace wim_dax::stt
