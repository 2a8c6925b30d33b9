#pragma once

// The Sherpa-ONNX runtime as its project publishes it for Linux: two wheels of one release,
// fetched through pip from the user's package index, each checked against its pinned SHA-256
// before a byte of it is unpacked, and laid out as `bin/sherpa-onnx-offline-tts` and `lib/`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/download_progress.h"

namespace wim_dax::tts {

struct SherpaWheel {
    std::string_view package;
    std::string_view file;
    std::uint64_t size;
    std::string_view sha256;
};

inline constexpr std::string_view kSherpaVersion = "1.12.20";

// In the order they are fetched.
std::span<const SherpaWheel> sherpa_wheels();

// A step of the install: its stage ("preparing", "downloading", "verifying", "installing"), the
// wheel it concerns and its place among the wheels.
using SherpaStepReport = std::function<void(std::string_view stage, std::optional<std::string> file,
                                            std::optional<std::size_t> index, std::size_t count)>;

// Why the runtime cannot run on this machine; none where it can.
std::optional<std::string> sherpa_runtime_unavailable_reason();

// Fills `runtime_dir` (replaced as a whole) from the wheels; a wheel whose bytes differ from its
// digest ends the install with nothing of it left behind.
std::expected<void, std::string> install_sherpa_wheels(const std::filesystem::path& runtime_dir,
                                                       const SherpaStepReport& report,
                                                       const models::CancelFlag& cancel);

}  // namespace wim_dax::tts
