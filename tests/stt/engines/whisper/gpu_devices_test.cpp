// Listing GPU devices of the back-end registry and choosing one.
#include <gtest/gtest.h>

#include "stt/engines/whisper/gpu_devices.h"
#include "support/log_capture.h"

namespace wim_dax::stt::engines::whisper {
namespace {

// The first factor is 64 bits wide, so the whole product is; 16 * kGiB is 2^34 and would not fit
// in 32 bits.
constexpr uint64_t kGiB = 1024ull * 1024 * 1024;

// A null name leaves the description as it is by default, which is how a test gets a device that
// the listing has to name itself.
BackendDevice device(BackendDeviceType type, const char* name, uint64_t total) {
    BackendDevice d{.type = type, .total_memory = total};
    if (name != nullptr) {
        d.description = name;
    }
    return d;
}

TEST(WhisperGpu, ListsOnlyGpusInRegistryOrderAndNamesUnnamedOnes) {
    const std::vector<BackendDevice> registry{
        device(BackendDeviceType::Cpu, "CPU", 0),
        device(BackendDeviceType::Gpu, nullptr, 8 * kGiB),
        device(BackendDeviceType::Accelerator, "NPU", 0),
        device(BackendDeviceType::IntegratedGpu, "Apple M3 \xFF", 16 * kGiB),
    };
    // The index counts the listed GPUs, not registry places: the CPU at place 0 and the NPU at
    // place 2 are skipped, so the device at place 3 becomes index 1.
    const auto devices = list_gpu_devices(registry);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "GPU 0");
    EXPECT_EQ(devices[0].index, 0);
    EXPECT_EQ(devices[0].kind, GpuDeviceKind::Dedicated);
    // The byte FF can never occur in UTF-8; it becomes U+FFFD, which is the three bytes EF BF BD.
    EXPECT_EQ(devices[1].name, "Apple M3 \xEF\xBF\xBD") << "invalid UTF-8 replaced";
    EXPECT_EQ(devices[1].index, 1);
    EXPECT_EQ(devices[1].kind, GpuDeviceKind::Integrated);
    EXPECT_EQ(devices[1].total_memory, 16 * kGiB);
}

TEST(WhisperGpu, PrefersDedicatedThenMemoryThenTheLaterDevice) {
    struct Case {
        const char* name;
        std::vector<BackendDevice> registry;
        std::optional<int32_t> chosen;
    };
    // The kind is compared before the memory: in the first case 4 GiB dedicated beats 16 GiB
    // integrated. Memory decides only within one kind, and on equal memory the later entry
    // replaces the earlier one.
    const Case cases[] = {
        {"dedicated over integrated",
         {device(BackendDeviceType::IntegratedGpu, "iGPU", 16 * kGiB),
          device(BackendDeviceType::Gpu, "dGPU", 4 * kGiB)},
         1},
        {"more memory",
         {device(BackendDeviceType::Gpu, "A", 8 * kGiB),
          device(BackendDeviceType::Gpu, "B", 4 * kGiB)},
         0},
        {"tie goes to the later",
         {device(BackendDeviceType::Gpu, "A", 4 * kGiB),
          device(BackendDeviceType::Gpu, "B", 4 * kGiB)},
         1},
        {"CPU only", {device(BackendDeviceType::Cpu, "CPU", 0)}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(select_gpu_device(c.registry), c.chosen) << c.name;
    }
}

TEST(WhisperGpu, LogsTheAutomaticChoiceButNothingWithoutAGpu) {
    test::LogCapture capture;
    // The odd byte above 4 GiB shows that the logged size is rounded down to whole megabytes:
    // 4096, not 4097. The returned index is not needed here.
    select_gpu_device(
        std::vector<BackendDevice>{device(BackendDeviceType::IntegratedGpu, "iGPU", 16 * kGiB),
                                   device(BackendDeviceType::Gpu, "dGPU", 4 * kGiB + 1)});
    EXPECT_EQ(capture.count(log::Level::Info,
                            "Auto-selected GPU device 1 'dGPU' (Dedicated, 4096 MB VRAM)"),
              1u);
    test::LogCapture quiet;
    // Called without an argument, both functions read the process's own registry instead of a list
    // made by the test.
    EXPECT_EQ(select_gpu_device(), std::nullopt) << "this machine's registry has the CPU only";
    EXPECT_TRUE(list_gpu_devices().empty());
    EXPECT_TRUE(quiet.records().empty());
}

}  // namespace
}  // namespace wim_dax::stt::engines::whisper
