/*
 * Counts uses per model id under one mutex and ties each count to the lifetime of a guard. The
 * free function filters out blank ids and then builds the guard, whose constructor adds one use
 * and whose release takes it back.
 */
#include "models/model_usage.h"

#include <utility>

#include "platform/text/trim.h"

namespace wim_dax::models {

void ModelUsageRegistry::register_model_usage(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    if (auto found = uses_.find(model_id); found != uses_.end()) {
        ++found->second;
    } else {
        uses_.emplace(std::string(model_id), 1);
    }
}

void ModelUsageRegistry::release_model_usage(std::string_view model_id) {
    std::lock_guard lock(mutex_);
    // The decrement runs only for a key that was found, and a key leaves at zero, so the count
    // cannot wrap below it.
    if (auto found = uses_.find(model_id); found != uses_.end() && --found->second == 0) {
        uses_.erase(found);
    }
}

std::size_t ModelUsageRegistry::usage_count(std::string_view model_id) const {
    std::lock_guard lock(mutex_);
    const auto found = uses_.find(model_id);
    return found == uses_.end() ? 0 : found->second;
}

ModelUsageGuard::ModelUsageGuard(std::shared_ptr<ModelUsageRegistry> registry, std::string model_id)
    : registry_(std::move(registry)), model_id_(std::move(model_id)) {
    // Reads the member, since the parameter has already been moved from; the registry must not be
    // null here.
    registry_->register_model_usage(*model_id_);
}

ModelUsageGuard& ModelUsageGuard::operator=(ModelUsageGuard&& other) noexcept {
    if (this != &other) {
        // The use held so far is given back before the new one is taken over, or its count would
        // never drop.
        release();
        registry_ = std::move(other.registry_);
        model_id_ = std::exchange(other.model_id_, std::nullopt);
    }
    return *this;
}

ModelUsageGuard::~ModelUsageGuard() {
    release();
}

void ModelUsageGuard::release() {
    // A guard that was moved from or default-made lacks the registry or the id and releases
    // nothing.
    if (registry_ && model_id_) {
        registry_->release_model_usage(*model_id_);
    }
    // Clearing the id makes a second release do nothing.
    model_id_.reset();
}

ModelUsageGuard register_model_usage(std::shared_ptr<ModelUsageRegistry> registry,
                                     const std::optional<std::string>& model_id) {
    if (!model_id || !registry) {
        return {};
    }
    const auto trimmed = text::trim(*model_id);
    if (trimmed.empty()) {
        return {};
    }
    return ModelUsageGuard(std::move(registry), std::string(trimmed));
}

}  // namespace wim_dax::models
