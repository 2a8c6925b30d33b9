#include "text_rules/phrase_key_transfer.h"

#include <chrono>
#include <set>

#include <fmt/core.h>

#include "platform/json/json_text.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "settings/field/snippets.h"
#include "text_rules/loose_snippet.h"
#include "text_rules/phrase_key_validation.h"

namespace wim_dax::text_rules {
namespace {

using settings::Snippet;

constexpr std::string_view kLimitMessage = "Import limit is 1,000 phrase keys";

// The entries of a trigger-to-expansion object, in key order.
std::expected<std::vector<LooseSnippet>, std::string> pairs_of(const nlohmann::json& object) {
    if (object.size() > kMaxImportedPhraseKeys) {
        return std::unexpected(std::string(kLimitMessage));
    }
    std::vector<LooseSnippet> entries;
    for (const auto& [trigger, expansion] : object.items()) {
        if (expansion.is_string()) {
            entries.push_back({.trigger = trigger, .expansion = expansion.get<std::string>()});
        }
    }
    if (!object.empty() && entries.empty()) {
        return std::unexpected("Expected phrase-key object values to be text expansions");
    }
    return entries;
}

std::expected<std::vector<LooseSnippet>, std::string> elements_of(const nlohmann::json& array) {
    if (array.size() > kMaxImportedPhraseKeys) {
        return std::unexpected(std::string(kLimitMessage));
    }
    std::vector<LooseSnippet> entries;
    for (const nlohmann::json& element : array) {
        auto entry = read_loose_snippet(element);
        if (!entry) {
            return std::unexpected(fmt::format("Invalid phrase key format: {}", entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::expected<std::vector<LooseSnippet>, std::string> entries_of(const nlohmann::json& value) {
    if (value.is_array()) {
        return elements_of(value);
    }
    if (!value.is_object()) {
        return std::unexpected(
            "Expected a JSON array, an object with a snippets array, or a trigger-to-expansion "
            "object");
    }
    for (const char* key : {"snippets", "phraseKeys", "phrase_keys", "entries"}) {
        const auto found = value.find(key);
        if (found == value.end()) {
            continue;
        }
        if (found->is_array()) {
            return elements_of(*found);
        }
        break;
    }
    return pairs_of(value);
}

// Trims every entry, drops the empty and the too long ones, checks variables and fills ids.
std::expected<std::vector<Snippet>, std::string> prepare(std::vector<LooseSnippet> entries) {
    std::vector<Snippet> prepared;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view trigger = text::trim(entries[i].trigger);
        const std::string_view expansion = text::trim(entries[i].expansion);
        if (trigger.empty() || expansion.empty() || text::char_count(trigger) > kMaxTriggerChars ||
            text::char_count(expansion) > kMaxExpansionChars) {
            continue;
        }
        const std::vector<std::string> unsupported = find_unsupported_snippet_variables(expansion);
        if (!unsupported.empty()) {
            return std::unexpected(fmt::format("Phrase key '{}' uses unsupported variable(s): {}",
                                               trigger, text::join(unsupported, ", ")));
        }
        const std::string_view id = text::trim(entries[i].id);
        prepared.push_back(
            {.id = id.empty() ? fmt::format("snippet_import_{}", i) : std::string(id),
             .trigger = std::string(trigger),
             .expansion = std::string(expansion),
             .enabled = entries[i].enabled});
    }
    return prepared;
}

std::string trigger_key(std::string_view trigger) {
    return text::to_lower(text::trim(trigger));
}

// Appends the entries whose trigger is new; existing phrase keys and earlier entries win.
std::size_t merge(std::vector<Snippet>& stored, std::vector<Snippet> entries) {
    std::set<std::string> triggers;
    std::set<std::string> ids;
    for (const Snippet& snippet : stored) {
        triggers.insert(trigger_key(snippet.trigger));
        ids.insert(snippet.id);
    }
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::size_t added = 0;
    for (Snippet& entry : entries) {
        if (!triggers.insert(trigger_key(entry.trigger)).second) {
            continue;
        }
        if (ids.contains(entry.id)) {
            entry.id = fmt::format("snippet_import_{}_{}", now_ms, added);
        }
        ids.insert(entry.id);
        stored.push_back(std::move(entry));
        ++added;
    }
    return added;
}

}  // namespace

std::expected<std::size_t, std::string> import_snippets(SettingsAccess& access,
                                                        std::string_view json) {
    auto value = json::parse_json_text(json);
    if (!value) {
        return std::unexpected(fmt::format("Invalid JSON: {}", value.error()));
    }
    auto entries = entries_of(*value);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    auto prepared = prepare(std::move(*entries));
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    std::size_t added = 0;
    auto updated = access.update_settings(
        [&](settings::AppSettings& current) -> std::expected<void, std::string> {
            added = merge(settings::field::snippets(current), std::move(*prepared));
            return {};
        });
    if (!updated) {
        return std::unexpected(updated.error());
    }
    return added;
}

nlohmann::ordered_json serialize_snippets(const std::vector<Snippet>& snippets) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Snippet& snippet : snippets) {
        list.push_back({{"id", snippet.id},
                        {"trigger", snippet.trigger},
                        {"expansion", snippet.expansion},
                        {"enabled", snippet.enabled}});
    }
    return list;
}

std::expected<std::string, std::string> export_snippets(SettingsAccess& access) {
    try {
        return serialize_snippets(settings::field::snippets(*read_copy(access))).dump(2);
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(fmt::format("Failed to serialize snippets: {}", error.what()));
    }
}

nlohmann::ordered_json export_json_body(const std::string& text) {
    return {{"json", text}};
}

}  // namespace wim_dax::text_rules
