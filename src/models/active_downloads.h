#pragma once

// Downloads in progress, by id, each with the flag that cancels it. One lock guards both, so
// an id is never listed without its flag.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/download_progress.h"

namespace wim_dax::models {

class ActiveDownloads {
public:
    // The new flag, or none when the id is already running.
    std::optional<CancelFlag> insert(std::string_view id);
    void remove(std::string_view id);
    bool contains(std::string_view id) const;
    std::optional<CancelFlag> flag(std::string_view id) const;
    // In ascending order.
    std::vector<std::string> ids() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, CancelFlag, std::less<>> running_;
};

}  // namespace wim_dax::models
