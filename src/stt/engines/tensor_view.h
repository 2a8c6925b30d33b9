#pragma once

// A read-only view of a dense row-major tensor: its shape and its values.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::stt::engines {

template <typename T>
struct TensorView {
    std::vector<std::int64_t> shape;
    std::span<const T> values;

    std::size_t rank() const { return shape.size(); }
    // Size of `axis`, which must be below rank().
    std::size_t dim(std::size_t axis) const { return static_cast<std::size_t>(shape[axis]); }
};

// "[1, 80, 3000]".
std::string shape_text(std::span<const std::int64_t> shape);

}  // namespace wim_dax::stt::engines
