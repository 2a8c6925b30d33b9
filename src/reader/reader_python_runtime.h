#pragma once

// The Python interpreter that runs the Reader's scripts: a private virtual environment made
// from a base interpreter and filled from a hash-checked requirements file, or an interpreter
// the environment names.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::reader {

inline constexpr std::string_view kReaderRuntimeTag =
    "reader-runtime-v1|PyMuPDF==1.24.14|python-docx==1.1.2|ebooklib==0.18";
inline constexpr std::string_view kReaderRuntimeMarker = "reader-runtime.version";
inline constexpr std::string_view kReaderAlignMarker = "reader-align.version";

inline constexpr std::string_view kNoVerifiedReaderPackages =
    "No verified Reader runtime packages are configured for this system.";

// The variable's value when it is valid UTF-8 and names an existing regular file.
std::optional<std::filesystem::path> env_file_path(const char* variable);

std::optional<std::filesystem::path> find_reader_python();
// The first base interpreter that has every one of `modules`, so that a Python without them
// earlier on PATH does not hide one that has them; else the one find_reader_python gives.
std::optional<std::filesystem::path> find_reader_python_with(
    std::span<const std::string_view> modules);

// The requirements file the runtime installs: WIM_DAX_READER_RUNTIME_REQUIREMENTS when set,
// else the build's; none when neither names one.
std::optional<std::filesystem::path> reader_runtime_requirements();

std::expected<std::filesystem::path, std::string> ensure_reader_runtime();

// `python -m pip` with `arguments`, waited for.
std::expected<void, std::string> run_reader_python_module(
    const std::filesystem::path& python, const std::vector<std::string>& arguments);

// WIM_DAX_<STEM> when it names a file, else resources/python/<script>.
std::expected<std::filesystem::path, std::string> resolve_reader_script(std::string_view script);

}  // namespace wim_dax::reader
