#pragma once

// What a refinement of a transcript produces, as the write-rule preview answers it.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings_enums.h"

namespace wim_dax::text_rules {

struct ContextImpactMetadata {
    std::vector<std::string> dictionary_context_hits;
    std::vector<std::string> snippet_context_hits;
    bool context_changed_output = false;
    bool context_sent_externally = false;
    bool operator==(const ContextImpactMetadata&) const = default;
};

struct PostProcessEdits {
    bool removed_false_starts = false;
    bool removed_fillers = false;
    bool added_bullets = false;
    bool added_paragraphs = false;
    bool operator==(const PostProcessEdits&) const = default;
};

struct ActiveAppContext {
    std::string bundle_id;
    std::string localized_name;
    bool operator==(const ActiveAppContext&) const = default;
};

struct PostProcessResult {
    std::string raw_text;
    std::string normalized_text;
    std::string final_text;
    std::vector<std::string> dictionary_hits;
    std::optional<ContextImpactMetadata> context_impact;
    PostProcessEdits edits;
    settings::PostProcessMode mode = settings::PostProcessMode::Literal;
    settings::PostProcessCleanupLevel cleanup_level = settings::PostProcessCleanupLevel::Light;
    std::optional<ActiveAppContext> active_app_context;
    std::optional<std::string> applied_tone_id;
    bool operator==(const PostProcessResult&) const = default;
};

// Intent for medium and high cleanup, literal for raw and light.
settings::PostProcessMode post_process_mode_for(settings::PostProcessCleanupLevel level);

// Keys in declaration order; absent values as null.
nlohmann::ordered_json post_process_result_json(const PostProcessResult& result);

}  // namespace wim_dax::text_rules
