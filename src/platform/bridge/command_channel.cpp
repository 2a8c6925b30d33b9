/*
 * Wraps messages and passes them on with the mutex held, so none follows the end; send_ must
 * therefore not call back into the same channel.
 */
#include "platform/bridge/command_channel.h"

namespace wim_dax::platform {

void CommandChannel::send(const nlohmann::ordered_json& message) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return;
    }
    send_({{"channel", id_}, {"index", next_index_++}, {"message", message}});
}

void CommandChannel::end() {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return;
    }
    ended_ = true;
    send_({{"channel", id_}, {"end", true}});
}

}  // namespace wim_dax::platform
