#pragma once

// The application's shared objects, one per type, looked up by type.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace wim_dax::shell {

class StateRegistry {
public:
    // Registers `value` as the object of type T. A type registered before keeps its first
    // object: the new one is dropped and false returned.
    template <typename T>
    bool manage(std::shared_ptr<T> value) {
        // A refused object is released when `value` goes, after the lock: its release may
        // look up other state.
        std::lock_guard lock(mutex_);
        return objects_.try_emplace(typeid(T), value).second;
    }

    // The object of type T; none when nothing of that type is registered.
    template <typename T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(typeid(T));
        return it == objects_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
    }

    // Releases every object, outside the lock.
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace wim_dax::shell
