/*
 * Turns a JSON graph description into an ONNX model file: the dumped text goes to cached_fixture,
 * whose callback has a Python script write the model to the path it is given.
 */
#include "support/onnx_fixture.h"

#include <fstream>
#include <stdexcept>

#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/process.h"

namespace wim_dax::test {

std::filesystem::path onnx_model(const nlohmann::json& graph) {
    const std::string description = graph.dump();
    return cached_fixture("onnx", description, ".onnx", [&](const std::filesystem::path& out) {
        const auto graph_file = out.string() + ".json";
        // The unnamed stream closes at the end of this statement, so the script finds the text
        // fully written.
        std::ofstream(graph_file) << description;
        const auto script =
            std::filesystem::path(WIM_DAX_SOURCE_DIR) / "tests/support/make_onnx_model.py";
        const ProcessResult result =
            run_process({WIM_DAX_TEST_PYTHON, script.string(), graph_file, out.string()});
        // Removed before the exit code is checked, so a failed run leaves no description behind
        // either.
        std::filesystem::remove(graph_file);
        if (result.exit_code != 0) {
            throw std::runtime_error("The ONNX fixture could not be made: " + result.output);
        }
    });
}

}  // namespace wim_dax::test
