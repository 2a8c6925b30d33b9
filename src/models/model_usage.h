#pragma once

// How many plays, renders and conversions use each speech model right now.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::models {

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

// Keeps one model counted as in use for as long as it lives.
class ModelUsageGuard {
public:
    ModelUsageGuard() = default;
    ModelUsageGuard(std::shared_ptr<ModelUsageRegistry> registry, std::string model_id);
    ModelUsageGuard(ModelUsageGuard&& other) noexcept = default;
    ModelUsageGuard& operator=(ModelUsageGuard&& other) noexcept;
    ~ModelUsageGuard();

    const std::optional<std::string>& model_id() const { return model_id_; }

private:
    void release();

    std::shared_ptr<ModelUsageRegistry> registry_;
    std::optional<std::string> model_id_;
};

// Counts the trimmed id; a missing or blank id counts nothing.
ModelUsageGuard register_model_usage(std::shared_ptr<ModelUsageRegistry> registry,
                                     const std::optional<std::string>& model_id);

}  // namespace wim_dax::models
