/*
 * Works out each service address anew on every call, from an environment variable or else a fixed
 * public default.
 */
#include "models/service_endpoints.h"

#include "models/model_sources.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

// An unset or blank variable gives the fallback. All trailing slashes are cut, since callers such
// as file_url() put their own slash after the base.
std::string endpoint(const char* variable, std::string_view fallback) {
    std::string base(fallback);
    if (const auto value = env_text(variable)) {
        if (const auto trimmed = text::trim(*value); !trimmed.empty()) {
            base = std::string(trimmed);
        }
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

}  // namespace

std::string hugging_face_base_url() {
    return endpoint("WIM_DAX_HF_BASE_URL", "https://huggingface.co");
}

std::string github_web_url() {
    return endpoint("WIM_DAX_GITHUB_URL", "https://github.com");
}

std::string github_api_url() {
    return endpoint("WIM_DAX_GITHUB_API_URL", "https://api.github.com");
}

}  // namespace wim_dax::models
