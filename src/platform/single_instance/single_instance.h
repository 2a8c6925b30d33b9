#pragma once

// One application per user: the first launch becomes the running instance; a later launch
// hands its arguments and working directory to it and ends.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/single_instance/instance_server.h"
#include "platform/single_instance/instance_socket.h"

namespace wim_dax::single_instance {

struct SingleInstanceOptions {
    std::string identifier;
    std::filesystem::path runtime_dir;  // empty: the user's runtime folder
};

enum class ClaimOutcome {
    Primary,     // this process is the running instance now
    HandedOver,  // the running instance took this launch's request
    Refused,     // an instance runs but did not take the request
};

struct Claim {
    ClaimOutcome outcome = ClaimOutcome::Primary;
    std::unique_ptr<InstanceServer> server;  // set for Primary
};

// Hands `request` to an instance that listens already, claiming nothing; none when none listens
// or it cannot be told, and claim_single_instance decides. Lets a launch that only forwards
// its command end before it opens the display.
std::optional<ClaimOutcome> hand_to_listening_instance(const SingleInstanceOptions& options,
                                                       const InstanceRequest& request);

// Hands `request` to the running instance, or becomes it and serves later requests with
// `handler`. Fails when neither can be done (an unusable runtime folder, for example).
std::expected<Claim, std::string> claim_single_instance(const SingleInstanceOptions& options,
                                                        const InstanceRequest& request,
                                                        RequestHandler handler);

}  // namespace wim_dax::single_instance
