#include "shortcut/binding_clashes.h"

#include "platform/log/log.h"
#include "shortcut/handler.h"

namespace wim_dax::shortcut {

void BindingClashes::registered(const std::string& id, const std::string& binding,
                                const platform::keyboard::ShortcutRefusal* refusal) {
    // The cancel binding lives only while a recording runs; its clash would come and go with
    // every recording.
    if (id == "cancel") {
        return;
    }
    // Held to the end, so that the announcements leave in the order of the changes.
    std::lock_guard announcing(announce_mutex_);
    std::vector<BindingClash> next = list();
    std::erase_if(next, [&](const BindingClash& clash) { return clash.id == id; });
    if (refusal != nullptr && refusal->taken) {
        log::warn(kLogTarget, "Shortcut '{}' of '{}' is taken by another program: {}", binding, id,
                  refusal->reason);
        next.push_back({id, binding, refusal->reason});
    }
    {
        std::lock_guard lock(mutex_);
        if (next == clashes_) {
            return;
        }
        clashes_ = next;
    }
    announce(next);
}

void BindingClashes::removed(const std::string& id) {
    registered(id, {}, nullptr);
}

std::vector<BindingClash> BindingClashes::list() const {
    std::lock_guard lock(mutex_);
    return clashes_;
}

void BindingClashes::announce(const std::vector<BindingClash>& clashes) {
    if (auto sent = events_.emit("binding-clashes-changed", binding_clashes_json(clashes)); !sent) {
        log::warn(kLogTarget, "Failed to announce shortcut clashes: {}", sent.error());
    }
}

nlohmann::ordered_json binding_clashes_json(const std::vector<BindingClash>& clashes) {
    auto list = nlohmann::ordered_json::array();
    for (const BindingClash& clash : clashes) {
        list.push_back({{"id", clash.id}, {"binding", clash.binding}, {"reason", clash.reason}});
    }
    return list;
}

}  // namespace wim_dax::shortcut
