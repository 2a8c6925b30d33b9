#include "convo/convo_controller.h"

#include <algorithm>

#include <fmt/core.h>

#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "text_rules/desktop_text.h"

namespace wim_dax::convo {
namespace {

constexpr std::string_view kDefaultVoice = "NATM0";

}  // namespace

std::string session_not_found(std::string_view session_id) {
    return fmt::format("Session {} not found", session_id);
}

ConvoController::ConvoController(ConvoServices services)
    : services_(std::move(services)),
      capture_(services_.audio, services_.capture_reply_timeout),
      helper_(services_.helper) {}

ConvoController::~ConvoController() = default;

ConvoSessionState ConvoController::prepare_session(ConvoMode mode,
                                                   std::optional<std::string> voice_id,
                                                   std::optional<std::string> context) {
    ConvoSessionState session{
        .session_id = random::uuid_v4(),
        .mode = mode,
        .context_description = context.value_or(""),
        .voice_id = voice_id ? std::move(*voice_id) : std::string(kDefaultVoice),
    };
    const std::lock_guard lock(sessions_mutex_);
    sessions_.insert_or_assign(session.session_id, session);
    return session;
}

std::expected<ConvoSessionState, std::string> ConvoController::get_session(
    const std::string& session_id) {
    return with_session(session_id, [](ConvoSessionState& session) { return session; });
}

std::expected<ConvoSessionState, std::string> ConvoController::reset_session(
    const std::string& session_id) {
    return with_session(session_id, [](ConvoSessionState& session) {
        session.transcript.clear();
        session.suggested_actions.clear();
        session.context_items.clear();
        session.context_description.clear();
        return session;
    });
}

std::expected<void, std::string> ConvoController::update_speak_replies(
    const std::string& session_id, bool enabled) {
    return with_session(session_id,
                        [enabled](ConvoSessionState& session) { session.speak_replies = enabled; });
}

std::expected<ConvoContextItem, std::string> ConvoController::add_context_item(
    const std::string& session_id, std::string label, std::string source_type,
    std::string content) {
    ConvoContextItem item{.id = random::uuid_v4(),
                          .label = std::move(label),
                          .source_type = std::move(source_type),
                          .content = std::move(content)};
    item.char_count = item.content.size();
    return with_session(session_id, [&item](ConvoSessionState& session) {
        session.context_items.push_back(item);
        return item;
    });
}

std::expected<void, std::string> ConvoController::remove_context_item(const std::string& session_id,
                                                                      const std::string& item_id) {
    auto removed = with_session(session_id, [&item_id](ConvoSessionState& session) {
        return std::erase_if(session.context_items, [&item_id](const ConvoContextItem& item) {
            return item.id == item_id;
        });
    });
    if (!removed) {
        return std::unexpected(removed.error());
    }
    if (*removed == 0) {
        return std::unexpected(fmt::format("Context item {} not found", item_id));
    }
    return {};
}

std::expected<std::vector<ConvoContextItem>, std::string> ConvoController::list_context_items(
    const std::string& session_id) {
    return with_session(session_id,
                        [](ConvoSessionState& session) { return session.context_items; });
}

std::expected<std::optional<std::string>, std::string> ConvoController::capture_selection() {
    if (!services_.desktop) {
        return std::unexpected("Failed to capture selected text: no desktop is available.");
    }
    auto text = services_.desktop->capture_selected_text();
    if (!text && text.error() != text_rules::kNothingSelected) {
        return std::unexpected(text.error());
    }
    if (!text || text::is_blank(*text)) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(std::move(*text));
}

std::expected<std::string, std::string> ConvoController::get_clipboard_text() {
    auto text =
        services_.desktop
            ? services_.desktop->read_clipboard()
            : std::expected<std::string, std::string>(std::unexpected("no clipboard is available"));
    if (!text) {
        return std::unexpected(fmt::format("Failed to read clipboard text: {}", text.error()));
    }
    return std::move(*text);
}

}  // namespace wim_dax::convo
