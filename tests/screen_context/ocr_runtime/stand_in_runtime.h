#pragma once

// The OCR runtime of the tests: a folder whose `ocr_runtime` package is the stand-in script,
// run by the system's /usr/bin/python3.

#include <sys/types.h>

#include <filesystem>

#include "support/temp_home.h"

namespace wim_dax::screen_context::test {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// `root`/ocr_runtime/__main__.py as a copy of the stand-in script; returns `root`.
std::filesystem::path install_stand_in_runtime(const std::filesystem::path& root);

// Installs the stand-in below the home and points OCR_RUNTIME_ROOT and OCR_RUNTIME_PYTHON at it
// and at the system's interpreter.
std::filesystem::path use_stand_in_runtime(wim_dax::test::TempHome& home);

// Writes an executable shell script.
void write_script(const std::filesystem::path& path, const std::string& body);

// No process with that id exists any more (it was ended and reaped).
bool process_gone(pid_t pid);

}  // namespace wim_dax::screen_context::test
