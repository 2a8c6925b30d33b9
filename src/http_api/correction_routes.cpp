#include "http_api/correction_routes.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/corrections/dictionary_import.h"
#include "http_api/body_fields.h"
#include "http_api/correction_route_store.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/file_access/caller_files.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

using history::into;
using history::JsonField;
constexpr std::string_view kNoStore = "The correction store is unavailable.";
constexpr file_access::InputFileKind kDictionaryFile{
    .noun = "dictionary file",
    .extensions = commands::corrections::kDictionaryFileExtensions,
    .max_bytes = commands::corrections::kMaxDictionaryFileBytes};
using StoreChange = std::function<std::expected<void, std::string>(CorrectionRouteStore&)>;

// Decoding, then the token, then `prepare` (validation giving the store call), then the change
// and the fresh list.
ApiResponse change_correction(
    const ApiRequest& request, std::span<const JsonField> fields,
    const std::function<std::expected<StoreChange, std::string>()>& prepare) {
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto store = request.state.corrections();
    if (!store) {
        return api_error(503, kNoStore);
    }
    auto change = prepare();
    if (!change) {
        return api_error(400, change.error());
    }
    if (auto changed = (*change)(*store); !changed) {
        return api_error(400, changed.error());
    }
    auto corrections = store->get_corrections();
    if (!corrections) {
        return api_error(400, corrections.error());
    }
    return corrections_status_response("ok", *corrections);
}

std::expected<std::string, std::string> required_text(std::string_view field,
                                                      const std::string& value) {
    const auto trimmed = text::trim(value);
    if (trimmed.empty()) {
        return std::unexpected(std::string(field) + " is required.");
    }
    return std::string(trimmed);
}

using TextPair = std::pair<std::string, std::string>;

// Both texts trimmed; the original is judged first.
std::expected<TextPair, std::string> required_pair(const std::string& original,
                                                   const std::string& corrected) {
    auto from = required_text("original", original);
    if (!from) {
        return std::unexpected(from.error());
    }
    auto to = required_text("corrected", corrected);
    if (!to) {
        return std::unexpected(to.error());
    }
    return TextPair(std::move(*from), std::move(*to));
}

// The trimmed text, or none when it is absent or blank.
std::optional<std::string> given_text(const std::optional<std::string>& value) {
    if (!value) {
        return std::nullopt;
    }
    const auto trimmed = text::trim(*value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

std::expected<CorrectionImportCounts, std::string> import_given(
    CorrectionRouteStore& store, const std::optional<std::string>& json,
    const std::optional<std::string>& path) {
    if (!json && !path) {
        return std::unexpected(std::string("Provide json or path for dictionary import."));
    }
    if (json && path) {
        return std::unexpected(std::string("Provide either json or path, not both."));
    }
    if (path) {
        const auto admitted = file_access::check_input_file(*path, kDictionaryFile);
        if (!admitted) {
            return std::unexpected(admitted.error());
        }
        return store.import_dictionary_file(*admitted);
    }
    const auto imported = store.import_corrections(*json);
    if (!imported) {
        return std::unexpected(imported.error());
    }
    return CorrectionImportCounts{.imported = *imported, .skipped = 0};
}

}  // namespace

ApiResponse corrections_status_response(std::string_view status, const std::string& corrections) {
    std::string body = R"({"status":)";
    body += nlohmann::json(status).dump();
    body += R"(,"corrections":)";
    body += corrections;
    body += '}';
    return json_response(std::move(body));
}

ApiResponse corrections_list_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto store = request.state.corrections();
    if (!store) {
        return api_error(503, kNoStore);
    }
    auto corrections = store->get_corrections();
    if (!corrections) {
        return api_error(500, corrections.error());
    }
    return json_response(std::move(*corrections));
}

ApiResponse correction_create_route(const ApiRequest& request) {
    std::string original;
    std::string corrected;
    std::optional<bool> exact_only;
    const JsonField fields[] = {
        {"original", true, into(original, history::read_json_string)},
        {"corrected", true, into(corrected, history::read_json_string)},
        {"exact_only", false, into(exact_only, history::read_json_optional_bool)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        const bool exact = exact_only.value_or(false);
        auto pair = required_pair(original, corrected);
        if (!pair) {
            return std::unexpected(pair.error());
        }
        return [exact, pair = *pair](CorrectionRouteStore& store) {
            return store.add_manual_correction(pair.first, pair.second, exact);
        };
    });
}

ApiResponse correction_disabled_apps_route(const ApiRequest& request) {
    std::int64_t id = 0;
    std::vector<std::string> bundle_ids;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"bundle_ids", true, into(bundle_ids, read_json_string_list)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        std::vector<std::string> cleaned;
        for (const auto& bundle_id : bundle_ids) {
            if (const auto trimmed = text::trim(bundle_id); !trimmed.empty()) {
                cleaned.emplace_back(trimmed);
            }
        }
        return [id, cleaned](CorrectionRouteStore& store) {
            return store.set_correction_disabled_apps(id, cleaned);
        };
    });
}

ApiResponse correction_toggle_route(const ApiRequest& request) {
    std::int64_t id = 0;
    bool active = false;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"active", true, into(active, history::read_json_bool)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        return [id, active](CorrectionRouteStore& store) {
            return store.toggle_correction(id, active);
        };
    });
}

ApiResponse correction_update_route(const ApiRequest& request) {
    std::int64_t id = 0;
    std::string original;
    std::string corrected;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)},
                                {"original", true, into(original, history::read_json_string)},
                                {"corrected", true, into(corrected, history::read_json_string)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        auto pair = required_pair(original, corrected);
        if (!pair) {
            return std::unexpected(pair.error());
        }
        return [id, pair = *pair](CorrectionRouteStore& store) {
            return store.update_correction(id, pair.first, pair.second);
        };
    });
}

ApiResponse correction_delete_route(const ApiRequest& request) {
    std::int64_t id = 0;
    const JsonField fields[] = {{"id", true, into(id, read_json_i64)}};
    return change_correction(request, fields, [&]() -> std::expected<StoreChange, std::string> {
        return [id](CorrectionRouteStore& store) { return store.delete_correction(id); };
    });
}

ApiResponse corrections_export_route(const ApiRequest& request) {
    if (auto allowed = check_token(request); !allowed) {
        return allowed.error();
    }
    const auto store = request.state.corrections();
    if (!store) {
        return api_error(503, kNoStore);
    }
    const auto exported = store->export_corrections();
    if (!exported) {
        return api_error(500, exported.error());
    }
    return json_response(nlohmann::ordered_json{{"json", *exported}}.dump());
}

ApiResponse corrections_import_route(const ApiRequest& request) {
    std::optional<std::string> json;
    std::optional<std::string> path;
    const JsonField fields[] = {{"json", false, into(json, history::read_json_optional_string)},
                                {"path", false, into(path, history::read_json_optional_string)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    const auto store = request.state.corrections();
    if (!store) {
        return api_error(503, kNoStore);
    }
    const auto counts = import_given(*store, given_text(json), given_text(path));
    if (!counts) {
        return api_error(400, counts.error());
    }
    const auto corrections = store->get_corrections();
    if (!corrections) {
        return api_error(500, corrections.error());
    }
    std::string body = R"({"status":"ok","imported":)";
    body += std::to_string(counts->imported);
    body += R"(,"skipped":)";
    body += std::to_string(counts->skipped);
    body += R"(,"corrections":)";
    body += *corrections;
    body += '}';
    return json_response(std::move(body));
}

}  // namespace wim_dax::http_api
