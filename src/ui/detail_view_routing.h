#pragma once

// What the auxiliary windows are asked to show: the section most recently requested (never
// cleared) and whether the model hub has a native dialog open. Each field has a mutex of its
// own, held only for one copy or store.

#include <mutex>
#include <optional>
#include <string>

namespace wim_dax::ui {

class DetailViewRoutingState {
public:
    void set_model_hub_native_dialog_active(bool active) {
        std::lock_guard lock(dialog_mutex_);
        model_hub_native_dialog_active_ = active;
    }
    bool model_hub_native_dialog_active() const {
        std::lock_guard lock(dialog_mutex_);
        return model_hub_native_dialog_active_;
    }

    void set_target_section(std::string section) {
        std::lock_guard lock(section_mutex_);
        target_section_ = std::move(section);
    }
    std::optional<std::string> target_section() const {
        std::lock_guard lock(section_mutex_);
        return target_section_;
    }

private:
    mutable std::mutex dialog_mutex_;
    bool model_hub_native_dialog_active_ = false;
    mutable std::mutex section_mutex_;
    std::optional<std::string> target_section_;
};

}  // namespace wim_dax::ui
