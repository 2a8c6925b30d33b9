#pragma once

// The dictation's text stages as the local API's previews run them: the refinement of a sample
// text, and the stages a write rule's preview passes it through.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text_rules/post_process_result.h"
#include "text_rules/preview_text_stages.h"

namespace wim_dax::http_api {

class TextPreviews {
public:
    virtual ~TextPreviews() = default;

    // The current settings' refinement of `text`, with the application named treated as the
    // active one; write-rule overrides are not applied.
    virtual std::expected<text_rules::PostProcessResult, std::string> refine(
        std::string_view text, const std::optional<std::string>& app_bundle_id_override) = 0;
    // None while the dictation pipeline is not set up.
    virtual std::shared_ptr<text_rules::PreviewTextStages> stages() = 0;
};

}  // namespace wim_dax::http_api
