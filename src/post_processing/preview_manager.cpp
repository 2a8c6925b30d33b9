/*
 * Hands a processed text to the user interface and blocks the calling thread until one answer
 * arrives. The asking thread registers a slot under a fresh id, emits the payload with that id and
 * waits on the slot, while another thread answers through the same id. Manager and receiver share
 * the slot through a shared_ptr, so either may let go first. The map mutex and a slot's mutex are
 * taken one after the other, not nested, so they have no lock order to keep.
 */
#include "post_processing/preview_manager.h"

#include <fmt/core.h>

#include "platform/log/log.h"

namespace wim_dax::post_processing {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::actions";

// Dropping a sender without a decision closes the waiting side.
void close_sender(detail::DecisionSlot& slot) {
    {
        // The flag changes under the slot's mutex, otherwise a waiter that has just tested its
        // condition but is not yet asleep could miss the notification.
        std::lock_guard lock(slot.mutex);
        slot.sender_alive = false;
    }
    slot.changed.notify_all();
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

PreviewReceiver::~PreviewReceiver() {
    // A moved-from receiver has a null slot and must leave the flag alone, since the receiver it
    // was moved into is still waiting.
    if (slot_) {
        std::lock_guard lock(slot_->mutex);
        slot_->receiver_alive = false;
    }
}

PreviewReceiver::Result PreviewReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(slot_->mutex);
    const bool done = slot_->changed.wait_for(
        lock, limit, [&] { return slot_->decision.has_value() || !slot_->sender_alive; });
    // The decision is tested before the closed state because resolve_preview sets both: an
    // answered slot also has sender_alive false and must still count as Decided.
    if (slot_->decision) {
        return {Outcome::Decided, *slot_->decision};
    }
    return {done ? Outcome::Closed : Outcome::TimedOut, {}};
}

PreviewManager::Registration PreviewManager::register_preview() {
    const std::string id = fmt::format("preview-{}", counter_.fetch_add(1));
    auto slot = std::make_shared<detail::DecisionSlot>();
    std::shared_ptr<detail::DecisionSlot> replaced;
    {
        std::lock_guard lock(mutex_);
        // For a new id operator[] inserts a null pointer, so replaced stays null and there is no
        // older waiter to close.
        std::shared_ptr<detail::DecisionSlot>& entry = pending_[id];
        replaced = std::exchange(entry, slot);
    }
    if (replaced) {
        close_sender(*replaced);
    }
    return {id, PreviewReceiver(std::move(slot))};
}

void PreviewManager::discard_preview(const std::string& request_id) {
    std::shared_ptr<detail::DecisionSlot> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(request_id);
        if (found == pending_.end()) {
            return;
        }
        // Moving the pointer out keeps the slot alive after the erase, so its waiter can be woken
        // once the map is unlocked.
        removed = std::move(found->second);
        pending_.erase(found);
    }
    close_sender(*removed);
}

std::expected<void, std::string> PreviewManager::resolve_preview(
    const std::string& request_id, bool accepted, std::optional<std::string> final_text) {
    std::shared_ptr<detail::DecisionSlot> slot;
    {
        std::lock_guard lock(mutex_);
        const auto found = pending_.find(request_id);
        if (found == pending_.end()) {
            return std::unexpected(fmt::format("Preview request '{}' not found", request_id));
        }
        // Taking the entry out makes the answer single-use: a second resolve with the same id gets
        // the "not found" error.
        slot = std::move(found->second);
        pending_.erase(found);
    }
    {
        std::lock_guard lock(slot->mutex);
        slot->sender_alive = false;
        if (!slot->receiver_alive) {
            return std::unexpected(
                fmt::format("Preview request '{}' is no longer active", request_id));
        }
        slot->decision = PreviewDecision{accepted, std::move(final_text)};
    }
    slot->changed.notify_all();
    return {};
}

nlohmann::ordered_json preview_payload_json(const PreviewPayload& payload) {
    return {{"request_id", payload.request_id},
            {"source_text", payload.source_text},
            {"preview_text", payload.preview_text},
            {"translated_text", optional_text(payload.translated_text)},
            {"destination_label", optional_text(payload.destination_label)},
            {"origin", optional_text(payload.origin)}};
}

std::expected<void, std::string> emit_preview_request(platform::EventSink& events,
                                                      const PreviewPayload& payload) {
    // Dumping and parsing turns the ordered object into a plain nlohmann::json. dump throws on
    // text that is not valid UTF-8.
    return events.emit("post-process-preview-request",
                       nlohmann::json::parse(preview_payload_json(payload).dump()));
}

std::optional<std::string> run_preview_round_trip(PreviewManager& manager,
                                                  platform::EventSink& events,
                                                  PreviewPayload payload,
                                                  const std::function<void()>& show_main_window,
                                                  std::chrono::milliseconds limit) {
    // Registration comes before the emit so that even an immediate answer finds its id in the map.
    PreviewManager::Registration registration = manager.register_preview();
    payload.request_id = registration.request_id;
    if (show_main_window) {
        show_main_window();
    }
    if (const auto emitted = emit_preview_request(events, payload); !emitted) {
        log::error(kLogTarget, "Failed to emit post-process preview request: {}", emitted.error());
        manager.discard_preview(payload.request_id);
        return payload.preview_text;
    }
    const PreviewReceiver::Result answer = registration.receiver.wait_for(limit);
    switch (answer.outcome) {
        case PreviewReceiver::Outcome::TimedOut:
            log::warn(kLogTarget, "Preview request '{}' timed out", payload.request_id);
            manager.discard_preview(payload.request_id);
            return std::nullopt;
        // Whatever closed the slot has already taken it out of the map, so unlike a timeout this
        // case needs no discard.
        case PreviewReceiver::Outcome::Closed:
            log::warn(kLogTarget, "Preview request '{}' closed before resolution",
                      payload.request_id);
            return std::nullopt;
        case PreviewReceiver::Outcome::Decided:
            break;
    }
    if (!answer.decision.accepted) {
        return std::nullopt;
    }
    // An accepted answer without a text delivers the preview text, but an accepted empty string is
    // delivered as empty.
    return answer.decision.final_text.value_or(payload.preview_text);
}

}  // namespace wim_dax::post_processing
