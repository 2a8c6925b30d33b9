#pragma once

// Removing a downloaded speech model of any form (Hub repository, MLX folder, runtime model,
// voice pack, or one of the two asset sets) unless it speaks or a pending render needs it.

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "models/model_services.h"

namespace wim_dax::tts {

// Needs `settings` and `tts` of the services. A folder that is not there is no error; the
// presets that use the model go once its files are gone.
std::expected<void, std::string> delete_tts_model_files(const models::ModelServices& services,
                                                        const std::string& model_id);

// `delete_tts_hf_model`: the same on the command thread "delete-tts-hf-model".
std::expected<void, std::string> delete_tts_hf_model(const models::ModelServices& services,
                                                     std::string model_id);

}  // namespace wim_dax::tts
