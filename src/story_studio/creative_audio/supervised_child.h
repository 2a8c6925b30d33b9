#pragma once

// Runs a generator or installer child to its end: null standard input, both outputs drained
// on their own threads, a poll that kills and reaps the child soon after the cancel flag is
// raised, and one line that explains a failure.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "models/download_progress.h"

namespace wim_dax::story_studio::creative_audio {

struct SupervisedChild {
    std::string name;  // in the messages: "Failed to start {name}: ...", "{name} failed: ..."
    std::filesystem::path program;
    std::vector<std::string> arguments;
    std::filesystem::path working_dir;
    std::vector<std::pair<std::string, std::string>> environment;  // added to the inherited one
    std::chrono::milliseconds poll_interval;
    models::CancelFlag cancel;      // may be null
    std::string cancelled_message;  // the answer when the flag stops the child
};

std::expected<void, std::string> run_supervised_child(const SupervisedChild& child);

}  // namespace wim_dax::story_studio::creative_audio
