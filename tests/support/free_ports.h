#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wim_dax::test {

// Ports on 127.0.0.1 that were free a moment ago, all different.
std::vector<std::uint16_t> free_loopback_ports(std::size_t count);

}  // namespace wim_dax::test
