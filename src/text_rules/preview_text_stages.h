#pragma once

// The dictation's text stages that the write-rule preview runs a sample text through.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "llm/chat_call.h"
#include "settings/app_settings.h"
#include "text_rules/personal_dictionary.h"
#include "text_rules/post_process_result.h"

namespace wim_dax::text_rules {

struct PostProcessRequest {
    const settings::AppSettings& settings;
    std::string text;
    std::string bundle_id;
    std::string app_name;
};

struct SanitizeRequest {
    const settings::AppSettings& settings;
    std::string raw_text;
    std::string normalized_text;
    std::string candidate;
    std::vector<std::string> dictionary_hits;
    std::optional<ContextImpactMetadata> context_impact;
    std::optional<ActiveAppContext> app_context;
    std::optional<std::string> tone_id;
};

class PreviewTextStages {
public:
    virtual ~PreviewTextStages() = default;

    virtual std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                              const std::string& text) = 0;
    virtual DictionaryPass apply_personal_dictionary(
        const std::string& text, const std::vector<settings::DictionaryEntry>& entries) = 0;
    // None when refinement is skipped or fails; the caller keeps its own text.
    virtual std::optional<PostProcessResult> post_process_transcript(
        const PostProcessRequest& request) = 0;
    virtual PostProcessResult sanitize_llm_output(const SanitizeRequest& request) = 0;
};

// The secret-store key of a refinement provider, or none.
using ApiKeyLookup = std::function<std::optional<std::string>(const std::string& provider_id)>;

// Refinement through the chat client, the personal dictionary and OpenCC. The platform language
// model is not available here; the built-in local server runs only with an application context.
class BasicPreviewTextStages final : public PreviewTextStages {
public:
    explicit BasicPreviewTextStages(ApiKeyLookup api_key = {},
                                    const llm::LlmAppContext* llm_context = nullptr)
        : api_key_(std::move(api_key)), llm_context_(llm_context) {}

    std::optional<std::string> convert_chinese_script(const settings::AppSettings& settings,
                                                      const std::string& text) override;
    DictionaryPass apply_personal_dictionary(
        const std::string& text, const std::vector<settings::DictionaryEntry>& entries) override;
    std::optional<PostProcessResult> post_process_transcript(
        const PostProcessRequest& request) override;
    PostProcessResult sanitize_llm_output(const SanitizeRequest& request) override;

private:
    ApiKeyLookup api_key_;
    const llm::LlmAppContext* llm_context_;
};

}  // namespace wim_dax::text_rules
