/*
 * Builds settings for refinement tests in two steps: provider makes a record from an id and a base
 * URL, and refine_settings installs it as the only provider. The parts are tied together by ids,
 * so the chosen provider's id is written again as the active provider and as the key of its model
 * entry.
 */
#pragma once

// Settings that send a transcript to one refinement provider with a selected prompt.

#include <string>
#include <utility>

#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/settings_copy.h"

namespace wim_dax::test {

inline settings::PostProcessProvider provider(std::string id, std::string base_url,
                                              bool structured = false) {
    return {.id = std::move(id),
            .label = "Provider",
            .base_url = std::move(base_url),
            .supports_structured_output = structured};
}

inline settings::SettingsCopy refine_settings(const settings::PostProcessProvider& chosen) {
    settings::SettingsCopy copy;
    settings::AppSettings& settings = *copy;
    settings::field::post_process_cleanup_level(settings) =
        settings::PostProcessCleanupLevel::Medium;
    settings::field::post_process_providers(settings) = {chosen};
    settings::field::post_process_provider_id(settings) = chosen.id;
    settings::field::post_process_models(settings) = {{chosen.id, "llama3.2"}};
    // The selection below finds this prompt by its id, so the two "p" literals must change
    // together.
    settings::field::post_process_prompts(settings) = {
        {.id = "p", .name = "Clean", .prompt = "Fix grammar."}};
    settings::field::post_process_selected_prompt_id(settings) = "p";
    return copy;
}

}  // namespace wim_dax::test
