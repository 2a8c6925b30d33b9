#pragma once

// The bindings whose combination another program on the desktop holds, as the back ends found
// them while registering. Every change goes to all windows as `binding-clashes-changed`, whose
// payload is the whole list, the same that `get_binding_clashes` answers.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/event_sink.h"
#include "platform/keyboard/shortcut_refusal.h"

namespace wim_dax::shortcut {

struct BindingClash {
    std::string id;
    std::string binding;  // as stored, in the back end's grammar
    std::string reason;   // the desktop's words

    bool operator==(const BindingClash&) const = default;
};

class BindingClashes {
public:
    explicit BindingClashes(platform::EventSink& events) : events_(events) {}

    // What a registration of `binding` under `id` found: a refusal because another program
    // holds the combination is a clash; anything else ends the binding's clash.
    void registered(const std::string& id, const std::string& binding,
                    const platform::keyboard::ShortcutRefusal* refusal);
    void removed(const std::string& id);

    std::vector<BindingClash> list() const;

private:
    void announce(const std::vector<BindingClash>& clashes);

    platform::EventSink& events_;
    std::mutex announce_mutex_;
    mutable std::mutex mutex_;
    std::vector<BindingClash> clashes_;
};

nlohmann::ordered_json binding_clashes_json(const std::vector<BindingClash>& clashes);

}  // namespace wim_dax::shortcut
