#pragma once

#include <memory>
#include <vector>

namespace wim_dax::app {

// `object` as shared state that keeps `dependencies` alive until it is gone itself, whatever
// order the state is released in.
template <typename T>
std::shared_ptr<T> outliving(std::shared_ptr<T> object,
                             std::vector<std::shared_ptr<const void>> dependencies) {
    struct Holder {
        std::vector<std::shared_ptr<const void>> dependencies;
        std::shared_ptr<T> object;  // released first
    };
    T* raw = object.get();
    auto holder = std::make_shared<Holder>(Holder{std::move(dependencies), std::move(object)});
    return std::shared_ptr<T>(std::move(holder), raw);
}

}  // namespace wim_dax::app
