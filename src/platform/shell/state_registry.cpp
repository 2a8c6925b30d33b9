/*
 * Empties the registry by swapping the objects out, so their destructors may use it without
 * deadlock.
 */
#include "platform/shell/state_registry.h"

namespace wim_dax::shell {

void StateRegistry::clear() {
    std::map<std::type_index, std::shared_ptr<void>> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(objects_);
    }
}

}  // namespace wim_dax::shell
