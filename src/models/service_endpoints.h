#pragma once

// Addresses of the outside services the downloaders talk to, each with its override.

#include <string>

namespace wim_dax::models {

// WIM_DAX_HF_BASE_URL, else the public Hugging Face Hub; no trailing "/".
std::string hugging_face_base_url();
// WIM_DAX_GITHUB_URL, else the public GitHub web address.
std::string github_web_url();
// WIM_DAX_GITHUB_API_URL, else the public GitHub REST API.
std::string github_api_url();

}  // namespace wim_dax::models
