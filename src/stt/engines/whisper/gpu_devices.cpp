/*
 * Filters the device registry down to GPUs, numbers them and picks one by kind and memory. Each
 * overload without arguments runs the same code on the built-in registry, which holds just the
 * CPU, so there the list is empty and the choice is nothing.
 */
#include "stt/engines/whisper/gpu_devices.h"

#include <fmt/format.h>

#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace wim_dax::stt::engines::whisper {

namespace {

constexpr std::string_view kTarget = "sonquill::whisper_cpp::gpu";

}  // namespace

std::string_view kind_name(GpuDeviceKind kind) {
    return kind == GpuDeviceKind::Dedicated ? "Dedicated" : "Integrated";
}

std::vector<BackendDevice> backend_devices() {
    return {BackendDevice{.type = BackendDeviceType::Cpu, .description = "CPU"}};
}

std::vector<GpuDevice> list_gpu_devices(std::span<const BackendDevice> registry) {
    std::vector<GpuDevice> devices;
    for (const auto& device : registry) {
        if (device.type != BackendDeviceType::Gpu &&
            device.type != BackendDeviceType::IntegratedGpu) {
            continue;
        }
        // Taken before the push, so it equals the device's position in the result: a registry of
        // CPU, GPU, integrated GPU gives indices 0 and 1. It is not the position in the registry.
        const auto index = static_cast<int32_t>(devices.size());
        devices.push_back({
            .name = device.description ? text::utf8_lossy(*device.description)
                                       : fmt::format("GPU {}", index),
            .total_memory = device.total_memory,
            .free_memory = device.free_memory,
            .index = index,
            .kind = device.type == BackendDeviceType::Gpu ? GpuDeviceKind::Dedicated
                                                          : GpuDeviceKind::Integrated,
        });
    }
    return devices;
}

std::vector<GpuDevice> list_gpu_devices() {
    return list_gpu_devices(backend_devices());
}

std::optional<int32_t> select_gpu_device(std::span<const BackendDevice> registry) {
    const auto devices = list_gpu_devices(registry);
    if (devices.empty()) {
        return std::nullopt;
    }
    const GpuDevice* best = &devices.front();
    const auto rank = [](const GpuDevice& d) {
        // Pairs compare by their first member, then the second, so a dedicated GPU with 4 GB
        // outranks an integrated one with 16 GB.
        return std::pair(d.kind == GpuDeviceKind::Dedicated, d.total_memory);
    };
    for (const auto& device : devices) {
        // The >= lets a later device of equal rank replace the earlier one; with > the first would
        // stay.
        if (rank(device) >= rank(*best)) {
            best = &device;
        }
    }
    log::info(kTarget, "Auto-selected GPU device {} '{}' ({}, {} MB VRAM)", best->index, best->name,
              kind_name(best->kind), best->total_memory / 1048576);
    return best->index;
}

std::optional<int32_t> select_gpu_device() {
    return select_gpu_device(backend_devices());
}

}  // namespace wim_dax::stt::engines::whisper
