/*
 * Passes application events on, first to the program's own listeners and then to the windows. The
 * mutex guards only the subscription map; delivery runs without it, and the result an emitter gets
 * is that of the windows.
 */
#include "platform/shell/event_hub.h"

namespace wim_dax::shell {

void EventHub::listen(std::string event, EventListener listener) {
    std::lock_guard lock(mutex_);
    listeners_[std::move(event)].push_back(std::make_shared<EventListener>(std::move(listener)));
}

std::expected<void, std::string> EventHub::emit(std::string_view event,
                                                const nlohmann::ordered_json& payload) {
    // A snapshot of shared pointers keeps the listeners valid after unlocking; one subscribed
    // during the emission first hears the next event.
    std::vector<std::shared_ptr<EventListener>> listeners;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = listeners_.find(event); it != listeners_.end()) {
            listeners = it->second;
        }
    }
    // Outside the lock: a listener may emit or subscribe itself.
    if (!listeners.empty()) {
        const nlohmann::json heard = payload;  // listeners read values, not key order
        for (const auto& listener : listeners) {
            (*listener)(heard);
        }
    }
    return windows_->emit(event, payload);
}

std::expected<void, std::string> EventHub::emit_to(std::string_view window, std::string_view event,
                                                   const nlohmann::ordered_json& payload) {
    return windows_->emit_to(window, event, payload);
}

}  // namespace wim_dax::shell
