#pragma once

// The built-in configuration the application is built with.

#include <string>

namespace wim_dax::shell {

struct AppContext {
    std::string identifier;    // names the per-user data and log folders
    std::string product_name;  // shown to the user
    std::string version;
};

}  // namespace wim_dax::shell
