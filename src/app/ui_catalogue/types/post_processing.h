/*
 * Joins types from three C++ namespaces under one module path, so the path cannot be worked out
 * from a type's namespace.
 */
#pragma once

// The boundary types described under the module path "post_processing".

#include "app/ui_catalogue/types/module_group.h"
#include "commands/installed_apps/installed_app_record_fields.h"
#include "settings/record_fields.h"
#include "text_rules/text_rules_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// The 12 names come out in this order: 7 from settings, 4 from text_rules, then InstalledApp from
// commands::installed_apps.
inline constexpr ModuleGroup<settings::DictionaryEntry, settings::ToneDefinition,
                             settings::WriteRule, settings::WriteRuleMatchers,
                             settings::WriteRuleOverrides, settings::PostProcessCleanupLevel,
                             settings::PostProcessMode, text_rules::ActiveAppContext,
                             text_rules::PostProcessResult, text_rules::PostProcessEdits,
                             text_rules::ResolvedWriteRule, commands::installed_apps::InstalledApp>
    kPostProcessingTypes{"post_processing"};

}  // namespace wim_dax::app::ui_catalogue::types
