#include "text_rules/phrase_key_validation.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "text_rules/random_id.h"
#include "text_rules/snippet_variables.h"

namespace wim_dax::text_rules {

std::vector<std::string> find_unsupported_snippet_variables(std::string_view expansion) {
    std::vector<std::string> names;
    scan_expansion(
        expansion, [](std::string_view) {},
        [&](std::string_view name) {
            if (is_supported_variable(name) ||
                std::find(names.begin(), names.end(), name) != names.end()) {
                return;
            }
            names.emplace_back(name);
        });
    return names;
}

std::expected<std::string, std::string> require_text_field(std::string_view value,
                                                           std::string_view field) {
    const std::string_view trimmed = text::trim(value);
    if (trimmed.empty()) {
        return std::unexpected(fmt::format("{} is required.", field));
    }
    return std::string(trimmed);
}

std::optional<std::string> non_blank_string(std::optional<std::string> value) {
    if (!value || text::is_blank(*value)) {
        return std::nullopt;
    }
    return value;
}

std::expected<settings::Snippet, std::string> validate_phrase_key(
    const std::optional<std::string>& id, std::string_view trigger, std::string_view expansion,
    std::optional<bool> enabled) {
    auto checked_trigger = require_text_field(trigger, "trigger");
    if (!checked_trigger) {
        return std::unexpected(checked_trigger.error());
    }
    auto checked_expansion = require_text_field(expansion, "expansion");
    if (!checked_expansion) {
        return std::unexpected(checked_expansion.error());
    }
    if (text::char_count(*checked_trigger) > kMaxTriggerChars) {
        return std::unexpected("trigger must be 60 characters or fewer.");
    }
    if (text::char_count(*checked_expansion) > kMaxExpansionChars) {
        return std::unexpected("expansion must be 4,000 characters or fewer.");
    }
    const std::vector<std::string> unsupported =
        find_unsupported_snippet_variables(*checked_expansion);
    if (!unsupported.empty()) {
        return std::unexpected(
            fmt::format("Unsupported Phrase Key variables: {}", text::join(unsupported, ", ")));
    }
    const bool has_id = id && !text::is_blank(*id);
    return settings::Snippet{.id = has_id ? std::string(text::trim(*id)) : generate_snippet_id(),
                             .trigger = std::move(*checked_trigger),
                             .expansion = std::move(*checked_expansion),
                             .enabled = enabled.value_or(true)};
}

std::string generate_snippet_id() {
    return "snippet_" + random_uuid_hex();
}

}  // namespace wim_dax::text_rules
