#include "shortcut/background_tasks.h"

#include "platform/log/log.h"

namespace wim_dax::shortcut {

void BackgroundTasks::spawn(std::function<void()> task) {
    auto started = tasks_.spawn({.name = "shortcut-task"}, [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& error) {
            log::error("wim_dax::shortcut", "A shortcut task failed: {}", error.what());
        }
    });
    if (!started) {
        log::error("wim_dax::shortcut", "A shortcut task could not start: {}", started.error());
    }
}

}  // namespace wim_dax::shortcut
