#pragma once

// Where the OCR runtime (a folder holding the Python package `ocr_runtime`) and a Python 3
// interpreter to run it with are found. Every search looks at the file system and the
// environment anew; a failed test only makes that candidate fail.

#include <filesystem>
#include <optional>
#include <string_view>

namespace wim_dax::screen_context::ocr_runtime {

// The folder below `models/ocr-runtime` that an installed runtime is unpacked into.
inline constexpr std::string_view kOcrRuntimePlatformFolder = "linux-x64";

inline constexpr std::string_view kNoOcrRuntimePython =
    "Could not locate a Python 3 interpreter for the OCR runtime. Set OCR_RUNTIME_PYTHON or "
    "install python3.";
inline constexpr std::string_view kNoOcrRuntimeRoot =
    "Could not locate the ocr-runtime package. Reinstall Wim Dax with its ocr-runtime folder.";

// The application's folders the search looks in, as they stand at the time of the search.
struct OcrRuntimePlaces {
    std::optional<std::filesystem::path> portable_data_dir;  // only in portable mode
    std::optional<std::filesystem::path> platform_data_dir;
    std::optional<std::filesystem::path> resource_dir;  // the folder holding "resources/"
    std::optional<std::filesystem::path> home;
};

// File-system tests that follow links; an error of the test is a negative answer.
bool is_folder(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

// `models/ocr-runtime/linux-x64` below a data folder.
std::filesystem::path installed_ocr_runtime_dir(const std::filesystem::path& data_dir);

// ocr_runtime/__main__.py, else ocr-runtime/ocr_runtime/__main__.py, when a regular file.
std::optional<std::filesystem::path> find_ocr_runtime_entrypoint(const std::filesystem::path& root);

// A folder with an entry point.
bool is_ocr_runtime_root(const std::filesystem::path& path);

// The folder that holds the package, where `-m ocr_runtime` is run.
std::filesystem::path ocr_runtime_package_parent(const std::filesystem::path& root);

// The first regular file among the interpreter places of a runtime's own environment.
std::optional<std::filesystem::path> find_ocr_runtime_python(const std::filesystem::path& root);

// The complete runtime below an unpacked destination: the destination itself or a folder on
// the descent into it, holding an entry point and its own interpreter.
std::optional<std::filesystem::path> find_installed_ocr_runtime_root(
    const std::filesystem::path& destination);

// Descends while a folder holds exactly one entry not beginning with "." and it is a folder;
// none when the path cannot be read.
std::optional<std::filesystem::path> find_extracted_root_dir(const std::filesystem::path& path);

// The path rebuilt from its components: repeated and trailing separators and inner "."
// components go, ".." stays.
std::filesystem::path normalize_path_components(const std::filesystem::path& path);

std::optional<std::filesystem::path> locate_ocr_runtime_root(const OcrRuntimePlaces& places);
std::optional<std::filesystem::path> locate_ocr_runtime_python(const OcrRuntimePlaces& places);

}  // namespace wim_dax::screen_context::ocr_runtime
