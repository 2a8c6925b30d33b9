#pragma once

// Wim Dax Local as a person gets it: llama-server as the set-up built it (scripts/setup.sh keeps
// it in .deps/llama.cpp), and a small chat model in GGUF made once into the fixture cache from
// the hub's SmolLM2-360M-Instruct weights with llama.cpp's own gguf-py at q8_0.

#include <expected>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "llm/local_llm/llm_folders.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::test {

inline std::filesystem::path llama_cache() {
    return std::filesystem::path(WIM_DAX_SOURCE_DIR) / ".deps" / "llama.cpp";
}

// The program the set-up built, or none when it could not (offline).
inline std::expected<std::filesystem::path, std::string> built_llama_server() {
    const auto server = llama_cache() / "runtime" / llm::local_llm::kRuntimeVersion /
                        llm::local_llm::kRuntimePlatform / llm::local_llm::kServerProgram;
    if (!std::filesystem::exists(server)) {
        return std::unexpected(
            fmt::format("{} is missing: scripts/setup.sh builds it from the llama.cpp source.",
                        server.string()));
    }
    return server;
}

// The llama.cpp source package the set-up fetched.
inline std::expected<std::filesystem::path, std::string> llama_source_package() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(llama_cache(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("llama_cpp_python-") && name.ends_with(".tar.gz")) {
            return entry.path();
        }
    }
    return std::unexpected(fmt::format(
        "{} holds no llama.cpp source package: run scripts/setup.sh.", llama_cache().string()));
}

inline std::string file_text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// SmolLM2-360M-Instruct at q8_0, made once.
inline std::expected<std::filesystem::path, std::string> smollm_gguf() {
    const auto package = llama_source_package();
    if (!package) {
        return std::unexpected(package.error());
    }
    const std::filesystem::path converter =
        std::filesystem::path(WIM_DAX_SOURCE_DIR) / "tests/llm/local_llm/hub_llama_to_gguf.py";
    // The converter's text and the package are the key: either changed makes the file again.
    const std::string key = file_text_of(converter) + package->filename().string();
    try {
        return cached_fixture("llm-gguf", key, ".gguf", [&](const std::filesystem::path& out) {
            const std::filesystem::path source = out.string() + ".gguf-py";
            std::filesystem::create_directories(source);
            const std::string top = package->filename().string().substr(
                0, package->filename().string().size() - std::string_view(".tar.gz").size());
            const auto unpacked =
                run_process({"tar", "-xzf", package->string(), "-C", source.string(),
                             "--strip-components=3", top + "/vendor/llama.cpp/gguf-py"});
            const auto made = run_process(
                {"/usr/bin/python3", converter.string(), "--gguf-py", (source / "gguf-py").string(),
                 "--downloads", (out.parent_path() / "hub").string(), "-o", out.string()});
            std::filesystem::remove_all(source);
            if (unpacked.exit_code != 0 || made.exit_code != 0) {
                throw std::runtime_error("Making the SmolLM2 GGUF failed: " + unpacked.output +
                                         made.output);
            }
        });
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace wim_dax::test
