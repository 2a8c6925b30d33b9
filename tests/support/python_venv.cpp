/*
 * Builds a Python virtual environment from a lock file and returns the path of its interpreter.
 * The work runs inside the fixture cache's callback, where a failing step throws; locked_python
 * catches that at its edge and returns the message as the error value.
 */
#include "support/python_venv.h"

#include <stdexcept>

#include <fmt/format.h>

#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

void run_or_throw(const std::vector<std::string>& argv, const std::string& what) {
    const auto result = run_process(argv);
    if (result.exit_code != 0)
        throw std::runtime_error(fmt::format("{} failed: {}", what, result.output));
}

}  // namespace

std::expected<fs::path, std::string> locked_python(std::string_view lock, std::string_view what) {
    const auto lock_file = source_path("tests/support/python") / lock;
    try {
        // The lock's text is the key: a changed lock installs a new environment.
        const auto venv =
            cached_fixture("python-venv", file_text(lock_file), "", [&](const fs::path& out) {
                run_or_throw({WIM_DAX_TEST_PYTHON, "-m", "venv", out.string()},
                             fmt::format("Making the virtual environment for {}", what));
                // Runs the new environment's own interpreter, so the packages land there and the
                // first step must have finished. With --require-hashes pip refuses a package
                // without a matching hash, dependencies included, and --only-binary keeps it from
                // building from source.
                run_or_throw(
                    {(out / "bin/python").string(), "-m", "pip", "install", "--quiet",
                     "--require-hashes", "--only-binary", ":all:", "-r", lock_file.string()},
                    fmt::format("Installing {} from its lock", what));
            });
        return venv / "bin/python";
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace wim_dax::test
