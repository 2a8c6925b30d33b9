#pragma once

// GPU devices of the compute back-end registry and the automatic choice among them. Our
// inference runs on the CPU only, so the registry lists the CPU and no GPU; the listing and the
// choice still follow the registry's rules for when a GPU back end is added.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::stt::engines::whisper {

enum class GpuDeviceKind { Dedicated, Integrated };

// "Dedicated" or "Integrated".
std::string_view kind_name(GpuDeviceKind kind);

struct GpuDevice {
    std::string name;
    uint64_t total_memory = 0;  // bytes
    uint64_t free_memory = 0;
    int32_t index = 0;  // among GPU devices, in registry order
    GpuDeviceKind kind = GpuDeviceKind::Dedicated;
};

// A device as the registry reports it.
enum class BackendDeviceType { Cpu = 0, Gpu = 1, IntegratedGpu = 2, Accelerator = 3 };

struct BackendDevice {
    BackendDeviceType type = BackendDeviceType::Cpu;
    std::optional<std::string> description;  // raw bytes, not always valid UTF-8
    uint64_t free_memory = 0;
    uint64_t total_memory = 0;
};

// The devices of this program's registry: the CPU.
std::vector<BackendDevice> backend_devices();

// The GPU devices among `registry`, in order (module whisper_cpp::gpu).
std::vector<GpuDevice> list_gpu_devices(std::span<const BackendDevice> registry);
std::vector<GpuDevice> list_gpu_devices();

// The index of the preferred GPU: dedicated before integrated, then the most memory, the later
// one on a tie; nothing when there is no GPU. Logs the choice.
std::optional<int32_t> select_gpu_device(std::span<const BackendDevice> registry);
std::optional<int32_t> select_gpu_device();

}  // namespace wim_dax::stt::engines::whisper
