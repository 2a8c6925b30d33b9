/*
 * Lists, edits, reorders, exports and imports the phrase keys kept in the application settings.
 * The editing routes decode their body into local variables and hand a change function to one
 * helper, which applies it through the settings access and answers with the new state. The change
 * functions validate first and touch the list last, and report a refusal as text. Export and
 * import go through the transfer functions instead, and the plain listing only reads.
 */
#include "http_api/phrase_key_routes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "http_api/body_fields.h"
#include "http_api/settings_route_access.h"
#include "http_api/token_guard.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/snippets.h"
#include "settings/field/snippets_enabled.h"
#include "text_rules/phrase_key_transfer.h"
#include "text_rules/phrase_key_validation.h"
#include "text_rules/service_settings_access.h"

namespace wim_dax::http_api {
namespace {

using history::into;
using history::JsonField;
using settings::AppSettings;
using settings::Snippet;
using Outcome = std::expected<void, std::string>;
using Change = std::function<Outcome(AppSettings&)>;

ApiResponse status_answer(const ApiRequest& request) {
    // The settings are read afresh after the change, so the answer shows what is in force now and
    // not what the request sent.
    const auto read = read_route_settings(request);
    return json_response(phrase_keys_status_json("ok", settings::field::snippets_enabled(*read),
                                                 settings::field::snippets(*read))
                             .dump());
}

// The whole read, check, change and write under the settings lock; a refusal writes nothing.
ApiResponse change_phrase_keys(const ApiRequest& request, std::span<const JsonField> fields,
                               const Change& change) {
    // This step fills the variables that the fields point to. The change functions read those
    // variables by reference, so they may run only after it.
    auto access = guarded_settings_access(request, fields);
    if (!access) {
        return access.error();
    }
    if (auto changed = access->update_settings(change); !changed) {
        // A change in effect but not on disk is the program's fault, not the request's.
        return api_error(access->last_update_unsaved() ? 500 : 400, changed.error());
    }
    return status_answer(request);
}

// Triggers match when their bytes are equal once A to Z are folded to a to z.
bool same_trigger(std::string_view a, std::string_view b) {
    // Both sides are trimmed as well: " BRB " and "brb" are the same trigger.
    return text::equals_ignore_ascii_case(text::trim(a), text::trim(b));
}

Outcome trigger_taken(std::string_view trigger) {
    return std::unexpected(fmt::format("A phrase key for trigger '{}' already exists.", trigger));
}

Outcome not_found(std::string_view id) {
    return std::unexpected(fmt::format("Phrase key id '{}' was not found.", id));
}

// The fields of a create or an update, decoded into one place.
struct PhraseKeyFields {
    // Stays empty on an update, where the id is required and decoded into a string of its own.
    std::optional<std::string> id;
    std::string trigger;
    std::string expansion;
    // Empty when the request does not say, which the validation can tell apart from false.
    std::optional<bool> enabled;
};

Outcome create(std::vector<Snippet>& snippets, const Snippet& added) {
    const auto same_id = [&](const Snippet& s) { return s.id == added.id; };
    if (std::ranges::any_of(snippets, same_id)) {
        return std::unexpected(fmt::format("Phrase key id '{}' already exists.", added.id));
    }
    // Whether the other phrase key is enabled plays no part: a disabled one still occupies its
    // trigger.
    if (std::ranges::any_of(
            snippets, [&](const Snippet& s) { return same_trigger(s.trigger, added.trigger); })) {
        return trigger_taken(added.trigger);
    }
    snippets.push_back(added);
    return {};
}

// The trigger is checked before the id is looked for.
Outcome replace(std::vector<Snippet>& snippets, const Snippet& updated) {
    // The entry being updated is left out of the comparison, or saving it with its trigger
    // unchanged would be refused. An unknown id with a taken trigger therefore gets the trigger
    // message.
    if (std::ranges::any_of(snippets, [&](const Snippet& s) {
            return s.id != updated.id && same_trigger(s.trigger, updated.trigger);
        })) {
        return trigger_taken(updated.trigger);
    }
    // The whole entry is overwritten in place, so it keeps its position in the list and no old
    // field survives.
    const auto found = std::ranges::find(snippets, updated.id, &Snippet::id);
    if (found == snippets.end()) {
        return not_found(updated.id);
    }
    *found = updated;
    return {};
}

// Listed ids first in the listed order (an id listed twice keeps its last place), then the
// others in their previous order.
Outcome reorder(std::vector<Snippet>& snippets, const std::vector<std::string>& ordered_ids) {
    // With a, b, c, d stored and c, a, c listed, the positions are a = 1 and c = 2, and the result
    // is a, c, b, d.
    std::unordered_map<std::string, std::int64_t> position;
    std::int64_t next = 0;
    for (const auto& listed : ordered_ids) {
        const auto id = text::trim(listed);
        if (!id.empty()) {
            // A repeated id overwrites its earlier number. The numbers may have gaps, since only
            // their order matters.
            position[std::string(id)] = next++;
        }
    }
    // Blank ids do not count, so a list of nothing but blanks is refused. An id that no phrase key
    // has does count: it passes and moves nothing.
    if (position.empty()) {
        return std::unexpected("ordered_ids must include at least one phrase key id.");
    }
    // The previous places are recorded before sorting, because the sort moves the entries while
    // the key still needs their old order.
    std::unordered_map<std::string, std::int64_t> index;
    for (std::size_t i = 0; i < snippets.size(); ++i) {
        index[snippets[i].id] = static_cast<std::int64_t>(i);
    }
    // The pair compares the listed place first and the previous place second. Unlisted entries
    // share the largest number, which puts them behind the listed ones and leaves the previous
    // place to order them.
    const auto key = [&](const Snippet& s) {
        const auto listed = position.find(s.id);
        return std::pair(
            listed == position.end() ? std::numeric_limits<std::int64_t>::max() : listed->second,
            index.at(s.id));
    };
    std::ranges::stable_sort(snippets, {}, key);
    return {};
}

}  // namespace

nlohmann::ordered_json phrase_keys_status_json(std::string_view status, bool enabled,
                                               const std::vector<Snippet>& snippets) {
    return {{"status", status},
            {"enabled", enabled},
            {"snippets", text_rules::serialize_snippets(snippets)}};
}

ApiResponse phrase_keys_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    // Checked before reading, since the settings read below are dereferenced without a check.
    if (const auto service = route_settings_service(request); !service) {
        return service.error();
    }
    const auto read = read_route_settings(request);
    auto answer = phrase_keys_status_json("", settings::field::snippets_enabled(*read),
                                          settings::field::snippets(*read));
    // The listing shares its layout with the answers to changes but has no status, so that key is
    // taken out again.
    answer.erase("status");
    return json_response(answer.dump());
}

ApiResponse phrase_key_create_route(const ApiRequest& request) {
    PhraseKeyFields sent;
    const JsonField fields[] = {
        {"id", false, into(sent.id, history::read_json_optional_string)},
        {"trigger", true, into(sent.trigger, history::read_json_string)},
        {"expansion", true, into(sent.expansion, history::read_json_string)},
        {"enabled", false, into(sent.enabled, history::read_json_optional_bool)}};
    // The validated entry is what gets stored, not the text as sent. Validation comes before the
    // search for duplicates, so both comparisons see its result.
    return change_phrase_keys(request, fields, [&](AppSettings& s) -> Outcome {
        const auto added =
            text_rules::validate_phrase_key(sent.id, sent.trigger, sent.expansion, sent.enabled);
        if (!added) {
            return std::unexpected(added.error());
        }
        return create(settings::field::snippets(s), *added);
    });
}

ApiResponse phrase_key_update_route(const ApiRequest& request) {
    std::string id;
    PhraseKeyFields sent;
    const JsonField fields[] = {
        {"id", true, into(id, history::read_json_string)},
        {"trigger", true, into(sent.trigger, history::read_json_string)},
        {"expansion", true, into(sent.expansion, history::read_json_string)},
        {"enabled", false, into(sent.enabled, history::read_json_optional_bool)}};
    return change_phrase_keys(request, fields, [&](AppSettings& s) -> Outcome {
        // The id is required to hold text before anything else is looked at, and its checked form
        // is used to find the entry.
        const auto trimmed = text_rules::require_text_field(id, "id");
        if (!trimmed) {
            return std::unexpected(trimmed.error());
        }
        const auto updated =
            text_rules::validate_phrase_key(*trimmed, sent.trigger, sent.expansion, sent.enabled);
        if (!updated) {
            return std::unexpected(updated.error());
        }
        return replace(settings::field::snippets(s), *updated);
    });
}

ApiResponse phrase_key_delete_route(const ApiRequest& request) {
    std::string id;
    const JsonField fields[] = {{"id", true, into(id, history::read_json_string)}};
    return change_phrase_keys(request, fields, [&](AppSettings& s) -> Outcome {
        const auto trimmed = text_rules::require_text_field(id, "id");
        if (!trimmed) {
            return std::unexpected(trimmed.error());
        }
        // The number of entries removed doubles as the test for an unknown id, so no separate
        // search is needed.
        if (std::erase_if(settings::field::snippets(s),
                          [&](const Snippet& k) { return k.id == *trimmed; }) == 0) {
            return not_found(*trimmed);
        }
        return {};
    });
}

ApiResponse phrase_keys_enabled_route(const ApiRequest& request) {
    bool enabled = false;
    const JsonField fields[] = {{"enabled", true, into(enabled, history::read_json_bool)}};
    return change_phrase_keys(request, fields, [&](AppSettings& s) -> Outcome {
        // Switches the feature as a whole; the enabled flag of each phrase key stays as it is.
        settings::field::snippets_enabled(s) = enabled;
        return {};
    });
}

ApiResponse phrase_keys_reorder_route(const ApiRequest& request) {
    std::vector<std::string> ordered_ids;
    const JsonField fields[] = {{"ordered_ids", true, into(ordered_ids, read_json_string_list)}};
    return change_phrase_keys(request, fields, [&](AppSettings& s) {
        return reorder(settings::field::snippets(s), ordered_ids);
    });
}

ApiResponse phrase_keys_export_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    auto access = route_settings_access(request);
    if (!access) {
        return access.error();
    }
    // The caller sends nothing but the token, so a failed export is answered with 500.
    const auto text = text_rules::export_snippets(*access);
    if (!text) {
        return api_error(500, text.error());
    }
    return json_response(text_rules::export_json_body(*text).dump());
}

ApiResponse phrase_keys_import_route(const ApiRequest& request) {
    std::string json;
    const JsonField fields[] = {{"json", true, into(json, history::read_json_string)}};
    // Token, body and settings are dealt with before the text is examined, so their refusals come
    // ahead of the one for a blank text.
    auto access = guarded_settings_access(request, fields);
    if (!access) {
        return access.error();
    }
    if (text::is_blank(json)) {
        return api_error(400, "json is required.");
    }
    // A failure here is put down to the text that was sent and answered with 400.
    const auto imported = text_rules::import_snippets(*access, json);
    if (!imported) {
        return api_error(400, imported.error());
    }
    // Read again after the import, so the list returned is the one now in force, next to the count
    // the import reported.
    const auto read = read_route_settings(request);
    const nlohmann::ordered_json answer = {
        {"status", "ok"},
        {"imported", *imported},
        {"enabled", settings::field::snippets_enabled(*read)},
        {"snippets", text_rules::serialize_snippets(settings::field::snippets(*read))}};
    return json_response(answer.dump());
}

}  // namespace wim_dax::http_api
