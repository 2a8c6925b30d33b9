#pragma once

// NVIDIA's Parakeet TDT 0.6B v3 checkpoint at its pinned commit, kept once per build tree in the
// fixture cache (see hub_fetch.py); the first caller downloads its 2.5 GB.

#include <filesystem>

namespace wim_dax::test {

// A folder with config.json, tokenizer.json and model.safetensors.
std::filesystem::path parakeet_checkpoint();

// The four files the program downloads (those and processor_config.json) under their
// repository names, for a fake hub: links to the checkpoint's files, not copies.
std::filesystem::path parakeet_hub_files();

}  // namespace wim_dax::test
