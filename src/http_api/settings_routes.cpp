/*
 * Serves the settings record as JSON, describes its keys and applies patches to it. The three
 * handlers check the token before they touch the settings service. A patch lays its updates over
 * the JSON form of the current record, turns the result back into a record, has it checked against
 * the old one, applies the immediate effects and only then replaces the record, all inside the
 * service's update callback. The schema asks the same restriction lookup as the patch, so the two
 * agree on which keys are restricted.
 */
#include "http_api/settings_routes.h"

#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "audio_toolkit/recording/recording_manager.h"
#include "commands/application/application_commands.h"
#include "commands/audio/audio_commands.h"
#include "file_transcription/watch_folder_trust.h"
#include "http_api/app_control.h"
#include "http_api/body_decoder.h"
#include "http_api/route_state.h"
#include "http_api/settings_patch_restriction.h"
#include "http_api/settings_route_access.h"
#include "http_api/token_guard.h"
#include "http_api/window_only_settings.h"
#include "platform/json/json_text.h"
#include "platform/log/file_log_level.h"
#include "settings/field/always_on_microphone.h"
#include "settings/field/log_level.h"
#include "settings/field/show_tray_icon.h"
#include "settings/field/watch_folders.h"
#include "settings/record_fields.h"
#include "settings/settings_reader.h"
#include "settings/settings_service.h"
#include "settings/settings_writer.h"

namespace wim_dax::http_api {
namespace {

using settings::AppSettings;
using Change = std::expected<void, std::string>;

// The object of keys and values a patch body names.
std::expected<nlohmann::json, std::string> update_map(const nlohmann::json& body) {
    if (!body.is_object()) {
        return std::unexpected(R"(Expected a JSON object or { "updates": { ... } }.)");
    }
    // The body is itself the map unless it has an "updates" member, and then the members beside it
    // are not read: {"updates": {"log_level": ...}, "other": 1} yields log_level alone.
    nlohmann::json updates = body;
    if (const auto nested = body.find("updates"); nested != body.end()) {
        if (!nested->is_object()) {
            return std::unexpected("updates must be a JSON object.");
        }
        updates = *nested;
    }
    if (updates.empty()) {
        return std::unexpected("At least one setting update is required.");
    }
    return updates;
}

// The current record with the updates laid over its value form, key by key in byte order;
// `updated` receives the keys taken.
std::expected<AppSettings, std::string> merged_settings(const AppSettings& current,
                                                        const nlohmann::json& updates,
                                                        std::vector<std::string>& updated) {
    auto value = settings::settings_to_json_value(current);
    if (!value) {
        return std::unexpected("Failed to serialize current settings: " + value.error());
    }
    if (!value->is_object()) {
        return std::unexpected("Settings did not serialize to an object.");
    }
    // The first key refused ends the whole patch; only the copy in `value` is written, so the keys
    // before it leave no trace in the current record.
    for (const auto& [key, update] : updates.items()) {
        // Asked before the existence test, so a restricted key gets the message with its route
        // even if the value form lacks it.
        if (const auto restriction = settings_patch_restriction(key)) {
            return std::unexpected(
                "'" + key + "' is not patchable through /v1/settings/patch. Use " +
                std::string(restriction->route) + ". " + std::string(restriction->note));
        }
        // Needed because the assignment below would otherwise insert an unknown key into the
        // object instead of failing.
        if (!value->contains(key)) {
            return std::unexpected("Unknown setting field: '" + key + "'.");
        }
        (*value)[key] = update;
        updated.push_back(key);
    }
    // The loop compares no types, so a value that does not fit its field is left for this
    // conversion to report.
    auto merged = settings::deserialize_app_settings(*value);
    if (!merged) {
        return std::unexpected("Invalid settings patch: " + merged.error());
    }
    return merged;
}

bool updates_key(const std::vector<std::string>& updated, std::string_view key) {
    return std::ranges::find(updated, key) != updated.end();
}

// What a changed key does at once beyond its field, whether or not its value changed.
Change apply_side_effects(const RouteState& state, const std::vector<std::string>& updated,
                          const AppSettings& patched) {
    // The only effect here that reports failure comes first, so when the switch fails neither the
    // tray nor the log level has been touched.
    if (updates_key(updated, "always_on_microphone")) {
        auto manager = state.managers().recording.lock();
        if (!manager) {
            return std::unexpected("AudioRecordingManager is unavailable.");
        }
        if (auto switched = commands::audio::switch_microphone_mode(
                {.manager = std::move(manager)}, settings::field::always_on_microphone(patched));
            !switched) {
            return switched;
        }
    }
    // A missing application is no error, unlike a missing recording manager above: the patch goes
    // on without the tray call.
    if (updates_key(updated, "show_tray_icon")) {
        if (const auto app = state.managers().app.lock()) {
            app->set_tray_visibility(settings::field::show_tray_icon(patched));
        }
    }
    if (updates_key(updated, "log_level")) {
        const auto filter =
            commands::application::file_log_filter(settings::field::log_level(patched));
        log::file_log_level.store(filter);
        log::set_max_level(static_cast<log::Level>(filter));
    }
    return {};
}

// Keys of the floating-point fields, whose values are numbers even when whole.
const std::map<std::string_view, bool>& floating_fields() {
    // Built once, on first use, from the fields of a default record; concurrent first calls wait
    // for that one build. The map holds views of the keys, so the key text must outlive it.
    static const std::map<std::string_view, bool> fields = [] {
        std::map<std::string_view, bool> out;
        const AppSettings record{};
        bindings::RecordTraits<AppSettings>::fields(
            record, [&](const bindings::FieldInfo& info, const auto& member) {
                using Member = std::remove_cvref_t<decltype(member)>;
                // An optional field is classified by the type it wraps; the optional itself is not
                // a floating-point type, so an optional float would otherwise count as an integer.
                if constexpr (bindings::kIsOptional<Member>) {
                    out.emplace(info.key, std::is_floating_point_v<typename Member::value_type>);
                } else {
                    out.emplace(info.key, std::is_floating_point_v<Member>);
                }
            });
        return out;
    }();
    return fields;
}

std::string_view value_type(std::string_view key, const nlohmann::json& value) {
    if (value.is_null()) {
        return "null";
    }
    if (value.is_boolean()) {
        return "boolean";
    }
    if (value.is_number()) {
        // The JSON value alone cannot settle this: a floating-point field that holds 1 must still
        // read "number", so the key decides. A key missing from the map counts as "integer".
        const auto& floating = floating_fields();
        const auto found = floating.find(key);
        return found != floating.end() && found->second ? "number" : "integer";
    }
    if (value.is_string()) {
        return "string";
    }
    return value.is_array() ? "array" : "object";
}

// Route and note are written as null for a patchable key instead of being left out, so every entry
// has the same five members, in the order they are assigned.
nlohmann::ordered_json settings_schema_field(std::string_view key, const nlohmann::json& value) {
    const auto restriction = settings_patch_restriction(key);
    nlohmann::ordered_json field;
    field["key"] = key;
    field["value_type"] = value_type(key, value);
    field["patchable"] = !restriction.has_value();
    field["route"] = restriction ? nlohmann::ordered_json(restriction->route) : nullptr;
    field["note"] = restriction ? nlohmann::ordered_json(restriction->note) : nullptr;
    return field;
}

}  // namespace

ApiResponse settings_update_response(std::string_view status,
                                     const std::vector<std::string>& updated_keys,
                                     const AppSettings& settings) {
    auto text = settings.serialize();
    if (!text) {
        return api_error(500, "Failed to serialize settings: " + text.error());
    }
    nlohmann::ordered_json head;
    head["status"] = status;
    head["updated_keys"] = updated_keys;
    std::string body = json::dump_json_text(head);
    // Removes the closing brace of the head so that the record's text can be joined on unparsed:
    // {"status":"ok","updated_keys":["log_level"]} loses its last character, then gains the
    // "settings" member and a new brace. This needs a dump that ends exactly in the brace, with no
    // newline after it.
    body.pop_back();
    body += R"(,"settings":)" + *text + "}";
    return json_response(std::move(body));
}

ApiResponse read_settings(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto service = route_settings_service(request);
    if (!service) {
        return service.error();
    }
    auto text = (*service)->get_settings().serialize();
    if (!text) {
        return api_error(500, "Failed to serialize settings: " + text.error());
    }
    return json_response(std::move(*text));
}

ApiResponse patch_settings(const ApiRequest& request) {
    // Read as every request body is, so that a key given twice is refused here as well.
    nlohmann::json body;
    if (auto decoded = decode_body_with(header_value(request.headers, "Content-Type"), request.body,
                                        history::into(body, json::read_json_value));
        !decoded) {
        return decoded.error();
    }
    // The token comes after the body, so a malformed body is answered as such whether or not the
    // token is right.
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto updates = update_map(body);
    if (!updates) {
        return api_error(400, updates.error());
    }
    const auto service = route_settings_service(request);
    if (!service) {
        return service.error();
    }
    std::vector<std::string> updated;
    // Tells the two failures of the update apart. It stays true through every early return of the
    // callback, giving 400, and turns false only once the new record is in place, so an error
    // after that gives 500.
    bool refused = true;
    // Under the one lock of every settings change, so that nothing saved meanwhile is lost.
    auto saved = (*service)->try_update_settings([&](AppSettings& current) -> Change {
        auto patched = merged_settings(current, *updates, updated);
        if (!patched) {
            return std::unexpected(patched.error());
        }
        // This check and the next compare the old record with the new one, so they must run while
        // `current` still holds the old values.
        if (auto allowed = check_api_settings_change(current, *patched); !allowed) {
            return allowed;
        }
        if (auto watched = file_transcription::check_watch_folder_change(
                settings::field::watch_folders(current), settings::field::watch_folders(*patched));
            !watched) {
            return watched;
        }
        // Effects come after the checks, so a value the checks refuse never reaches the
        // microphone, the tray or the log level. A failure here still leaves `current` as it was.
        if (auto applied = apply_side_effects(request.state, updated, *patched); !applied) {
            return applied;
        }
        current = std::move(*patched);
        refused = false;
        return {};
    });
    if (!saved) {
        // A change that is in effect but not on disk is the program's fault, not the request's.
        return api_error(refused ? 400 : 500, saved.error());
    }
    return settings_update_response("ok", updated, (*service)->get_settings());
}

ApiResponse settings_schema(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto service = route_settings_service(request);
    if (!service) {
        return service.error();
    }
    const auto value = settings::settings_to_json_value((*service)->get_settings());
    if (!value) {
        return api_error(500, "Failed to serialize settings: " + value.error());
    }
    if (!value->is_object()) {
        return api_error(500, "Settings did not serialize to an object.");
    }
    nlohmann::ordered_json fields = nlohmann::ordered_json::array();
    nlohmann::ordered_json protected_fields = nlohmann::ordered_json::array();
    // The value form keeps its keys in byte order already.
    for (const auto& [key, current] : value->items()) {
        auto field = settings_schema_field(key, current);
        // The protected list is drawn from each entry's own patchable flag, so the two parts of
        // the schema cannot disagree. A protected key appears in both.
        if (!field["patchable"].get<bool>()) {
            protected_fields.push_back(key);
        }
        fields.push_back(std::move(field));
    }
    nlohmann::ordered_json schema;
    schema["fields"] = std::move(fields);
    schema["protected_fields"] = std::move(protected_fields);
    return json_response(json::dump_json_text(schema));
}

}  // namespace wim_dax::http_api
