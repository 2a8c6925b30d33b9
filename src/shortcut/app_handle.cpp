#include "shortcut/app_handle.h"

#include "shortcut/tolva_keys_service.h"

namespace wim_dax::shortcut {

AppHandle::AppHandle(AppServices services) : services_(std::move(services)) {}

AppHandle::~AppHandle() {
    tasks_.wait_idle(std::chrono::hours(1));
    // Its manager thread delivers events to this handle: stop it while everything is alive.
    tolva_keys.take().reset();
}

bool AppHandle::shortcuts_initialized() const {
    std::lock_guard lock(mutex_);
    return shortcuts_initialized_;
}

void AppHandle::mark_shortcuts_initialized() {
    std::lock_guard lock(mutex_);
    shortcuts_initialized_ = true;
}

}  // namespace wim_dax::shortcut
