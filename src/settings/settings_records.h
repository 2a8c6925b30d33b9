#pragma once

// The small records that the settings hold in lists and maps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_enums.h"

namespace wim_dax::settings {

struct ShortcutBinding {
    std::string id;
    std::string name;
    std::string description;
    std::string default_binding;
    std::string current_binding;
    bool operator==(const ShortcutBinding&) const = default;
};

struct PostProcessProvider {
    std::string id;
    std::string label;
    std::string base_url;
    bool allow_base_url_edit = false;
    std::optional<std::string> models_endpoint;
    bool supports_structured_output = false;
    bool operator==(const PostProcessProvider&) const = default;
};

struct LLMPrompt {
    std::string id;
    std::string name;
    std::string prompt;
    bool operator==(const LLMPrompt&) const = default;
};

struct DictionaryEntry {
    std::string spoken;
    std::string written;
    std::uint8_t priority = 0;
    bool case_sensitive = false;
    bool exact_only = false;
    bool operator==(const DictionaryEntry&) const = default;
};

struct ToneDefinition {
    std::string id;
    std::string label;
    std::string instruction;
    bool operator==(const ToneDefinition&) const = default;
};

struct WriteRuleMatchers {
    std::vector<std::string> bundle_ids;
    std::vector<std::string> url_patterns;
    bool operator==(const WriteRuleMatchers&) const = default;
};

// Each member, when present, replaces the global setting of the same meaning.
struct WriteRuleOverrides {
    std::optional<std::string> stt_model_id;
    std::optional<std::string> stt_language;
    std::optional<bool> translate_to_english;
    std::optional<std::string> tone_id;
    std::optional<std::string> post_process_prompt_id;
    std::optional<PostProcessCleanupLevel> cleanup_level;
    std::optional<bool> auto_submit;
    std::optional<PasteMethod> paste_method;
    std::optional<bool> append_trailing_space;
    std::optional<bool> mute_while_recording;
    std::optional<bool> force_post_process;
    bool operator==(const WriteRuleOverrides&) const = default;
};

struct WriteRule {
    std::string id;
    std::string name;
    bool enabled = false;
    std::int32_t priority = 0;
    WriteRuleMatchers matchers;
    WriteRuleOverrides overrides;
    bool operator==(const WriteRule&) const = default;
};

struct Snippet {
    std::string id;
    std::string trigger;
    std::string expansion;
    bool enabled = true;
    bool operator==(const Snippet&) const = default;
};

struct WatchFolderConfig {
    std::string id;
    std::string path;
    WatchFolderOutputFormat output_format = WatchFolderOutputFormat::Text;
    bool missing = false;
    bool delete_after = false;
    bool enabled = true;
    bool operator==(const WatchFolderConfig&) const = default;
};

}  // namespace wim_dax::settings
