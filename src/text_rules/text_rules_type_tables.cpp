#include "text_rules/text_rules_type_tables.h"

namespace wim_dax::text_rules {
namespace {

using bindings::FieldRow;
using bindings::TypeTable;

constexpr FieldRow kPostProcessResultFields[] = {
    {"raw_text", "string"},
    {"normalized_text", "string"},
    {"final_text", "string"},
    {"dictionary_hits", "list<string>"},
    {"context_impact", "ContextImpactMetadata?", true},
    {"edits", "PostProcessEdits"},
    {"mode", "PostProcessMode"},
    {"cleanup_level", "PostProcessCleanupLevel"},
    {"active_app_context", "ActiveAppContext?"},
    {"applied_tone_id", "string?"},
};

constexpr FieldRow kContextImpactMetadataFields[] = {
    {"dictionary_context_hits", "list<string>"},
    {"snippet_context_hits", "list<string>"},
    {"context_changed_output", "bool"},
    {"context_sent_externally", "bool"},
};

constexpr FieldRow kPostProcessEditsFields[] = {
    {"removed_false_starts", "bool"},
    {"removed_fillers", "bool"},
    {"added_bullets", "bool"},
    {"added_paragraphs", "bool"},
};

constexpr FieldRow kActiveAppContextFields[] = {
    {"bundle_id", "string"},
    {"localized_name", "string"},
};

constexpr FieldRow kResolvedWriteRuleFields[] = {
    {"rule_id", "string"},
    {"rule_name", "string"},
    {"matched_bundle_id", "string?"},
    {"matched_app_name", "string?"},
    {"matched_url", "string?"},
    {"matched_url_pattern", "string?"},
    {"overrides", "WriteRuleOverrides"},
};

constexpr FieldRow kInstalledAppFields[] = {
    {"bundle_id", "string"},
    {"name", "string"},
};

constexpr TypeTable kTables[] = {
    TypeTable{.name = "PostProcessResult",
              .module_path = "post_processing",
              .fields = kPostProcessResultFields},
    TypeTable{.name = "ContextImpactMetadata",
              .module_path = "screen_context",
              .fields = kContextImpactMetadataFields},
    TypeTable{.name = "PostProcessEdits",
              .module_path = "post_processing",
              .fields = kPostProcessEditsFields},
    TypeTable{.name = "ActiveAppContext",
              .module_path = "post_processing",
              .fields = kActiveAppContextFields},
    TypeTable{.name = "ResolvedWriteRule",
              .module_path = "post_processing",
              .fields = kResolvedWriteRuleFields},
    TypeTable{.name = "InstalledApp",
              .module_path = "post_processing",
              .docs = "An application discovered on the user's system.",
              .fields = kInstalledAppFields},
};

}  // namespace

std::span<const bindings::TypeTable> text_rules_type_tables() {
    return kTables;
}

}  // namespace wim_dax::text_rules
