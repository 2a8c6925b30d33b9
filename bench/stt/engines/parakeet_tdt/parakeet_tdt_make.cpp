// Makes our Parakeet TDT engine's file from NVIDIA's checkpoint folder, as the program does after
// its download, for scripts/bench-parakeet.sh.
//
//     bench_parakeet_tdt_make CHECKPOINT_DIR OUTPUT
#include <cstdio>

#include <fmt/format.h>

#include "stt/engines/parakeet_tdt/make_model_file.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "Usage: bench_parakeet_tdt_make CHECKPOINT_DIR OUTPUT\n");
        return 1;
    }
    auto made = wim_dax::stt::engines::parakeet_tdt::make_model_file(
        {.checkpoint_dir = argv[1], .output = argv[2]});
    if (!made) {
        fmt::print(stderr, "{}\n", made.error());
        return 1;
    }
    return 0;
}
