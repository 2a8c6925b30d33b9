#pragma once

// The body of `preview_post_process_text`: refinement of a given text, so that the user can
// try settings and prompts.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "actions/post_process.h"
#include "settings/settings_types.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::actions {

// `settings` is the current record; write-rule overrides are not applied.
std::expected<text_rules::PostProcessResult, std::string> preview_post_process_text(
    const PostProcessServices& services, const settings::AppSettings& settings,
    std::string_view text, const std::optional<std::string>& app_bundle_id_override);

}  // namespace wim_dax::actions
