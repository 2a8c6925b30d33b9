#pragma once

// A stream of messages from a running command back to the page that called it, named by the
// page: {"channel": C, "index": N, "message": M} with N counting from 0, and {"channel": C,
// "end": true} once. The transport that carried the call delivers them to the calling page only.

#include <cstdint>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

namespace wim_dax::platform {

class CommandChannel {
public:
    using Send = std::function<void(const nlohmann::ordered_json& event)>;

    CommandChannel(nlohmann::json id, Send send) : id_(std::move(id)), send_(std::move(send)) {}

    // Any thread; dropped after the end.
    void send(const nlohmann::ordered_json& message);
    // Any thread; only the first end is sent.
    void end();

private:
    nlohmann::json id_;
    Send send_;
    std::mutex mutex_;  // keeps the indices in the order the messages go out
    std::uint64_t next_index_ = 0;
    bool ended_ = false;
};

}  // namespace wim_dax::platform
