#pragma once

// Settings that send a transcript to one refinement provider with a selected prompt.

#include <string>
#include <utility>

#include "settings/app_settings.h"

namespace wim_dax::test {

inline settings::PostProcessProvider provider(std::string id, std::string base_url,
                                              bool structured = false) {
    return {.id = std::move(id),
            .label = "Provider",
            .base_url = std::move(base_url),
            .supports_structured_output = structured};
}

inline settings::AppSettings refine_settings(const settings::PostProcessProvider& chosen) {
    settings::AppSettings settings;
    settings.post_process_cleanup_level = settings::PostProcessCleanupLevel::Medium;
    settings.post_process_providers = {chosen};
    settings.post_process_provider_id = chosen.id;
    settings.post_process_models = {{chosen.id, "llama3.2"}};
    settings.post_process_prompts = {{.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
    settings.post_process_selected_prompt_id = "p";
    return settings;
}

}  // namespace wim_dax::test
