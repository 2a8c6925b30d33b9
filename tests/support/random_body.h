#pragma once

// A large body of random bytes for transfer benchmarks, made once per size and shared.

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace wim_dax::test {

// `size` bytes (a multiple of 8) from a fixed seed, so that nothing compresses them.
inline std::shared_ptr<const std::string> random_body(std::size_t size) {
    auto text = std::make_shared<std::string>(size, '\0');
    std::mt19937_64 random(7);
    auto* words = reinterpret_cast<std::uint64_t*>(text->data());
    for (std::size_t i = 0; i < size / 8; ++i) {
        words[i] = random();
    }
    return text;
}

}  // namespace wim_dax::test
