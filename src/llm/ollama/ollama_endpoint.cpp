/*
 * Settles the server's address from the environment and builds a client suited to long transfers.
 */
#include "llm/ollama/ollama_endpoint.h"

#include <cstdlib>

namespace wim_dax::llm::ollama {

std::string ollama_base_url() {
    const char* value = std::getenv("WIM_DAX_OLLAMA_URL");
    // An empty variable counts as unset.
    std::string url = value != nullptr && *value != '\0' ? value : std::string(kDefaultOllamaUrl);
    // Callers append paths such as /api/tags, so a slash left here would be doubled.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url;
}

http::Client ollama_long_client(const OllamaLimits& limits) {
    return http::Client({.connect_timeout = limits.connect_timeout,
                         .use_proxy = false,
                         .stall_timeout = limits.stall_timeout});
}

}  // namespace wim_dax::llm::ollama
