/*
 * Answers the history requests with JSON: a page of entries, the latest entry, or the dictation
 * figures. Every route gets the store through guarded_history, which checks the token unless told
 * that this is done, and passes a refusal on unchanged. The GET and POST page routes share
 * history_page, which settles the range and leaves the text to page_json. Errors from reading the
 * store become responses in history_failure.
 */
#include "http_api/history_routes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "history/dictation_stats.h"
#include "history/history_manager.h"
#include "http_api/guarded_body.h"
#include "http_api/route_state.h"
#include "http_api/token_guard.h"
#include "platform/json/json_text.h"

namespace wim_dax::http_api {
namespace {

// Used when the request names no limit; a limit out of range is clamped, not refused.
constexpr std::uint64_t kDefaultLimit = 50;
constexpr std::uint64_t kLargestLimit = 200;

// An empty field means that no value was read for it, so history_page can tell a missing limit,
// which becomes 50, from a limit of 0, which becomes 1.
struct HistoryPageApiQuery {
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> limit;
};

// The token, then the store; either refusal is the answer.
std::expected<std::shared_ptr<history::HistoryManager>, ApiResponse> guarded_history(
    const ApiRequest& request, bool token_checked) {
    if (!token_checked) {
        if (auto allowed = check_token(request); !allowed) {
            return std::unexpected(allowed.error());
        }
    }
    // The shared pointer keeps the manager alive until the route has built its answer, even if its
    // owner lets go meanwhile.
    auto history = request.state.managers().history.lock();
    if (!history) {
        return std::unexpected(api_error(503, "HistoryManager not ready."));
    }
    return history;
}

// A history file of a newer version is the user's to keep, not a fault of this program: the
// answer is the History page's own sentence, as a conflict.
ApiResponse history_failure(const std::string& error) {
    return api_error(error == history::kNewerHistoryError ? 409 : 500, error);
}

// Writes the object by hand around the text that history_entry_api_json appends for each entry.
// One entry that fails abandons the whole page, so half-written JSON is never returned.
std::expected<std::string, std::string> page_json(const history::HistoryManager& history,
                                                  std::uint64_t offset, std::uint64_t limit) {
    auto page = history.get_history_entries_page(offset, limit);
    if (!page) {
        return std::unexpected(page.error());
    }
    std::string body = R"({"entries":[)";
    for (std::size_t i = 0; i < page->entries.size(); ++i) {
        if (i > 0) {
            body += ',';
        }
        if (auto written = history::history_entry_api_json(page->entries[i], body); !written) {
            return std::unexpected(written.error());
        }
    }
    body += R"(],"total":)" + std::to_string(page->total);
    body += R"(,"has_more":)";
    // With offset 40, 10 entries and a total of 50, 50 < 50 is false: this was the last page.
    body += offset + page->entries.size() < page->total ? "true}" : "false}";
    return body;
}

ApiResponse history_page(const ApiRequest& request, const HistoryPageApiQuery& query,
                         bool token_checked) {
    const auto history = guarded_history(request, token_checked);
    if (!history) {
        return history.error();
    }
    const std::uint64_t offset = query.offset.value_or(0);
    // A limit of 0 becomes 1 and one of 500 becomes 200.
    const std::uint64_t limit =
        std::clamp<std::uint64_t>(query.limit.value_or(kDefaultLimit), 1, kLargestLimit);
    auto body = page_json(**history, offset, limit);
    if (!body) {
        return history_failure(body.error());
    }
    return json_response(std::move(*body));
}

}  // namespace

ApiResponse history_get_route(const ApiRequest& request) {
    return history_page(request, {}, false);
}

ApiResponse history_post_route(const ApiRequest& request) {
    HistoryPageApiQuery query;
    const history::JsonField fields[] = {
        {"offset", false, history::into(query.offset, history::read_json_optional_u64)},
        {"limit", false, history::into(query.limit, history::read_json_optional_u64)}};
    if (auto allowed = read_guarded_body(request, fields); !allowed) {
        return allowed.error();
    }
    // The true makes guarded_history skip check_token, so this path relies on read_guarded_body
    // for the token and must come after it.
    return history_page(request, query, true);
}

ApiResponse history_latest_route(const ApiRequest& request) {
    const auto history = guarded_history(request, false);
    if (!history) {
        return history.error();
    }
    const auto latest = (*history)->get_latest_entry();
    if (!latest) {
        return history_failure(latest.error());
    }
    // An empty history is not an error: the result holds an empty optional, answered as a JSON
    // null.
    if (!*latest) {
        return json_response("null");
    }
    std::string body;
    if (auto written = history::history_entry_api_json(**latest, body); !written) {
        return api_error(500, written.error());
    }
    return json_response(std::move(body));
}

ApiResponse dictation_stats_route(const ApiRequest& request) {
    const auto history = guarded_history(request, false);
    if (!history) {
        return history.error();
    }
    const auto stats = history::get_dictation_stats(**history);
    if (!stats) {
        return history_failure(stats.error());
    }
    return json_response(json::dump_json_text(history::dictation_stats_to_json(*stats)));
}

}  // namespace wim_dax::http_api
