/*
 * Ties the conversation types to one module path as a compile-time constant.
 */
#pragma once

// The boundary types described under the module path "convo".

#include "app/ui_catalogue/types/module_group.h"
#include "convo/convo_record_fields.h"

namespace wim_dax::app::ui_catalogue::types {

// Adding a type here needs a name from RecordTraits or EnumNames, otherwise the group does not
// compile.
inline constexpr ModuleGroup<convo::ConvoAvailability, convo::ConvoMode, convo::ConvoSessionState,
                             convo::ConvoTranscriptItem, convo::ConvoContextItem,
                             convo::ConvoActionSuggestion, convo::ConvoTurnResponse,
                             convo::SettingsCatalogEntry, convo::ConvoAudioCaptureStatus>
    kConvoTypes{"convo"};

}  // namespace wim_dax::app::ui_catalogue::types
