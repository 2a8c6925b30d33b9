#pragma once

// Making an engine's model file from a checkpoint folder: the request every engine of our own
// takes, and the file being made, written beside its place, renamed into place once complete
// and on disk, and removed on every other way out.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "stt/engines/cpu_math/tensor_types.h"

namespace wim_dax::stt::engines::cpu_math {

struct CheckpointConversion {
    std::filesystem::path checkpoint_dir;
    std::filesystem::path output;  // written beside itself first, then renamed into place
    TensorType weights = TensorType::F16;
    // Bytes of tensor data written so far and in all; called after every tensor.
    std::function<void(std::uint64_t written, std::uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;  // raised: stop, leave nothing

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

inline constexpr std::string_view kConversionCancelled = "The conversion was cancelled.";

class PartialOutput {
public:
    explicit PartialOutput(std::filesystem::path output);
    PartialOutput(const PartialOutput&) = delete;
    PartialOutput& operator=(const PartialOutput&) = delete;
    ~PartialOutput();

    std::expected<void, std::string> open();

    bool write(const void* data, std::size_t bytes) {
        return std::fwrite(data, 1, bytes, file_) == bytes;
    }
    template <typename T>
    bool write_value(T value) {
        return write(&value, sizeof value);
    }

    std::expected<void, std::string> commit();

    // "The model file <partial path> <what>: <the system's reason>."
    std::string failed(std::string_view what) const;

private:
    std::filesystem::path output_;
    std::filesystem::path partial_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

}  // namespace wim_dax::stt::engines::cpu_math
