#pragma once

// Documents for the Reader tests, written by make_reader_fixture.py with Debian's Python
// (python3-docx, python3-fitz and zipfile), and small programs standing in for helpers.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace wim_dax::reader::test {

inline const std::string kSystemPython = "/usr/bin/python3";

// Runs the fixture script with `arguments` (the kind, the output path, its values).
inline void make_fixture(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{kSystemPython, wim_dax::test::build_path(READER_FIXTURE_SCRIPT)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto made = wim_dax::test::run_process(argv);
    ASSERT_EQ(made.exit_code, 0) << made.output;
}

// An executable shell script.
inline std::filesystem::path write_script(const std::filesystem::path& path,
                                          const std::string& body) {
    wim_dax::test::write_file(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace wim_dax::reader::test
