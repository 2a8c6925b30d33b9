#include "text_rules/post_process_result.h"

namespace wim_dax::text_rules {

settings::PostProcessMode post_process_mode_for(settings::PostProcessCleanupLevel level) {
    using Level = settings::PostProcessCleanupLevel;
    return level == Level::Medium || level == Level::High ? settings::PostProcessMode::Intent
                                                          : settings::PostProcessMode::Literal;
}

nlohmann::ordered_json post_process_result_json(const PostProcessResult& result) {
    using Json = nlohmann::ordered_json;
    Json json = Json::object();
    json["raw_text"] = result.raw_text;
    json["normalized_text"] = result.normalized_text;
    json["final_text"] = result.final_text;
    json["dictionary_hits"] = result.dictionary_hits;
    json["context_impact"] = nullptr;
    if (const auto& impact = result.context_impact) {
        json["context_impact"] = Json{{"dictionary_context_hits", impact->dictionary_context_hits},
                                      {"snippet_context_hits", impact->snippet_context_hits},
                                      {"context_changed_output", impact->context_changed_output},
                                      {"context_sent_externally", impact->context_sent_externally}};
    }
    json["edits"] = Json{{"removed_false_starts", result.edits.removed_false_starts},
                         {"removed_fillers", result.edits.removed_fillers},
                         {"added_bullets", result.edits.added_bullets},
                         {"added_paragraphs", result.edits.added_paragraphs}};
    json["mode"] = settings::to_stored_name(result.mode);
    json["cleanup_level"] = settings::to_stored_name(result.cleanup_level);
    json["active_app_context"] = nullptr;
    if (const auto& app = result.active_app_context) {
        json["active_app_context"] =
            Json{{"bundle_id", app->bundle_id}, {"localized_name", app->localized_name}};
    }
    json["applied_tone_id"] = result.applied_tone_id ? Json(*result.applied_tone_id) : Json();
    return json;
}

}  // namespace wim_dax::text_rules
