#pragma once

// One command call of a page, as the window it came from reports it, and the answer the page
// receives: {"status": "ok", "data": ...} or {"status": "error", "error": "..."}.

#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/command_channel.h"
#include "platform/shell/command_authority.h"
#include "platform/shell/command_handler.h"

namespace wim_dax::shell {

struct BridgeRequest {
    std::string window;         // label of the web view the message came from
    std::string page_url;       // the page it showed
    bool page_trusted = false;  // the page's answer carried this launch's page token
    nlohmann::json message;     // {"cmd": name, "args": {...}, "channel": C}
    // Delivers a channel's messages to the calling page; none where the transport has no way.
    platform::CommandChannel::Send channel_sender;
};

// Called on any thread, once.
using BridgeReply = std::function<void(nlohmann::ordered_json answer)>;
using BridgeHandler = std::function<void(BridgeRequest request, BridgeReply reply)>;

// The invocation the request asks for, when its page may make it; otherwise the refusal.
std::expected<CommandInvocation, std::string> admit_bridge_request(
    const CommandAuthority& authority, const BridgeRequest& request);

nlohmann::ordered_json bridge_answer(const CommandResult& result);

}  // namespace wim_dax::shell
