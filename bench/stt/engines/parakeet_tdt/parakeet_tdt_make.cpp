// Makes our Parakeet TDT engine's file from NVIDIA's checkpoint folder, as the program does after
// its download, for scripts/bench-parakeet.sh: its matrices in f16, or in the weight type named.
//
//     bench_parakeet_tdt_make CHECKPOINT_DIR OUTPUT [f16|q8_0]
#include <cstdio>
#include <string_view>

#include <fmt/format.h>

#include "stt/engines/parakeet_tdt/make_model_file.h"

int main(int argc, char** argv) {
    using wim_dax::stt::engines::cpu_math::TensorType;
    if (argc != 3 && argc != 4) {
        fmt::print(stderr, "Usage: bench_parakeet_tdt_make CHECKPOINT_DIR OUTPUT [f16|q8_0]\n");
        return 1;
    }
    const std::string_view type = argc == 4 ? argv[3] : "f16";
    if (type != "f16" && type != "q8_0") {
        fmt::print(stderr, "The weight type is f16 or q8_0, not {}.\n", type);
        return 1;
    }
    auto made = wim_dax::stt::engines::parakeet_tdt::make_model_file(
        {.checkpoint_dir = argv[1],
         .output = argv[2],
         .weights = type == "f16" ? TensorType::F16 : TensorType::Q8_0});
    if (!made) {
        fmt::print(stderr, "{}\n", made.error());
        return 1;
    }
    return 0;
}
