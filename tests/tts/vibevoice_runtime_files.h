#pragma once

// What VibeVoice needs beside its two snapshot files before it can speak: a speech runtime
// checkout with the bridge script, an interpreter and the voice presets folder, and the
// snapshot's config.json. The files are empty; nothing here runs.

#include <filesystem>
#include <fstream>

#include "core/storage/storage_paths.h"

namespace wim_dax::test {

inline void lay_out_vibevoice_runtime(const std::filesystem::path& checkout) {
    namespace fs = std::filesystem;
    fs::create_directories(checkout / "vendor" / "VibeVoice" / "demo" / "voices" /
                           "streaming_model");
    fs::create_directories(checkout / ".venv" / "bin");
    std::ofstream(checkout / "vibevoice_bridge.py") << "x";
    std::ofstream(checkout / ".venv" / "bin" / "python") << "x";
    const auto model_dir = core::vibevoice_store_dir().value();
    fs::create_directories(model_dir);
    std::ofstream(model_dir / "config.json") << "x";
}

}  // namespace wim_dax::test
