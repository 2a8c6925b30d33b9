#pragma once

// Test material for speech archives and voice packs: archives written by Python's `tarfile`
// and `zipfile`, installed placeholder packs, and a stand-in `sherpa-onnx-offline-tts` that
// records its arguments and library path and writes a real WAV file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace wim_dax::test {

struct ArchiveEntry {
    enum class Kind { File, Folder, Symlink, Hardlink };
    std::string name;
    Kind kind = Kind::File;
    std::string data;
    std::optional<unsigned> mode;  // ZIP: the whole Unix mode, type bits included
    std::string target;            // links
    // ZIP: an entry made on DOS with these attributes (0x01 read-only, 0x10 folder) instead.
    std::optional<unsigned> dos_attributes;
};

// The compression follows the requested kind, not the file name, so any name can be tried:
// "gz", "bz2" or "zip".
void write_archive(const std::filesystem::path& path, std::string_view kind,
                   const std::vector<ArchiveEntry>& entries);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);

// The stand-in program in `<runtime>/bin`; `behaviour` is shell run after the arguments and
// `LD_LIBRARY_PATH` are recorded beside the runtime and the WAV is written.
void install_sherpa_stand_in(const std::filesystem::path& runtime, std::string_view behaviour = "");

struct SherpaCall {
    std::vector<std::string> argv;  // without the program
    std::string library_path;
};
// What the stand-in recorded last; none when it never ran.
std::optional<SherpaCall> last_sherpa_call(const std::filesystem::path& runtime);

// pip in `home` finds no package anywhere, so a runtime install fails at once and offline.
void keep_pip_offline(TempHome& home);

// A placeholder pack in `folder`: the model and token files the pack row names.
void install_placeholder_pack(const std::filesystem::path& folder);

}  // namespace wim_dax::test
