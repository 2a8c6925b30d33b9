#include "llm/refine_models/refine_app.h"

#include <charconv>
#include <cstdlib>

namespace wim_dax::llm::refine_models {
namespace {

std::string setting(const char* variable, std::string_view built_in) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string(built_in);
}

std::uint64_t size_setting(const char* variable, std::uint64_t built_in) {
    const std::string text = setting(variable, "");
    std::uint64_t size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? size
                                                                                     : built_in;
}

}  // namespace

RuntimeDescriptor llama_runtime_descriptor() {
    return {.url = setting("WIM_DAX_LLAMA_RUNTIME_URL", WIM_DAX_LLAMA_RUNTIME_URL),
            .size = size_setting("WIM_DAX_LLAMA_RUNTIME_SIZE", WIM_DAX_LLAMA_RUNTIME_SIZE),
            .sha256 = setting("WIM_DAX_LLAMA_RUNTIME_SHA256", WIM_DAX_LLAMA_RUNTIME_SHA256)};
}

void emit_event(platform::EventSink& events, std::string_view name, const nlohmann::json& payload) {
    [[maybe_unused]] auto sent = events.emit(name, payload);
}

}  // namespace wim_dax::llm::refine_models
