#pragma once

// How many plays, renders and conversions use each speech model right now.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace wim_dax::tts {

class ModelUsageRegistry {
public:
    void register_model_usage(std::string_view model_id);
    // Drops the key when its count reaches zero; an unknown key is left alone.
    void release_model_usage(std::string_view model_id);
    std::size_t usage_count(std::string_view model_id) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t, std::less<>> uses_;
};

}  // namespace wim_dax::tts
