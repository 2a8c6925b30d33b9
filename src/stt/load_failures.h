#pragma once

// Why each model last failed to load or to run its first time, kept until it next loads, so that
// the health check and the model's row can say so after the event that announced it has passed.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::stt {

class LoadFailures {
public:
    void record(std::string_view model_id, std::string sentence);
    void clear(std::string_view model_id);
    std::optional<std::string> of(std::string_view model_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> sentences_;
};

}  // namespace wim_dax::stt
