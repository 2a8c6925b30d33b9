#pragma once

// The OCR model tests' fixture: a temporary home with the stand-in runtime, a host over it, and
// the process-wide caches emptied before and after.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../ocr_runtime/stand_in_runtime.h"
#include "screen_context/ocr_models/ocr_dependency_probe.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "screen_context/ocr_runtime/ocr_runtime_process.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"
#include "settings/settings_copy.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "test_ocr_host.h"

namespace wim_dax::screen_context::ocr_models::test {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& body = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << body;
}

// Python packages that only need to be found by the dependency check.
inline fs::path stub_modules(const fs::path& folder, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        write_file(folder / name / "__init__.py", "");
    }
    return folder;
}

// A Hugging Face repository on the fake hub: its file list and each file answered as scripted.
inline void serve_repository(
    wim_dax::test::FakeHttpServer& hub, const std::string& repo,
    const std::vector<std::pair<std::string, wim_dax::test::ScriptedResponse>>& files) {
    nlohmann::json siblings = nlohmann::json::array();
    for (const auto& [name, answer] : files) {
        std::size_t size = answer.body.size();
        for (const auto& chunk : answer.chunks) {
            size += chunk.size();
        }
        siblings.push_back({{"rfilename", name}, {"size", size}});
        hub.on("GET", "/" + repo + "/resolve/main/" + name, answer);
    }
    hub.on("GET", "/api/models/" + repo,
           wim_dax::test::ScriptedResponse{
               .body = nlohmann::json{{"id", repo}, {"siblings", siblings}}.dump()});
}

class OcrModelsFixture : public ::testing::Test {
protected:
    OcrModelsFixture() {
        home.unset_env("WIMDAX_OCR_SOURCE_ROOT");
        runtime_root = screen_context::test::use_stand_in_runtime(home);
        clear_ocr_dependency_probe_cache();
        core::store_model_storage_roots({.local_root = data_dir() / "models"});
        // The first read stores the defaults; later counts see only the tests' own writes.
        (void)settings::read_copy(host.settings());
        events->clear();
    }
    ~OcrModelsFixture() override {
        ocr_runtime::stop_ocr_runtime();
        clear_ocr_dependency_probe_cache();
        core::store_model_storage_roots({});
    }

    fs::path data_dir() const { return home.data_dir() / "wim"; }
    fs::path ocr_dir() const { return data_dir() / "models" / "ocr"; }

    // A PaddleOCR pair in server_det + rec, runnable once PIL and paddleocr can be found.
    fs::path install_paddle(const std::string& id, bool with_recogniser = true) {
        write_file(ocr_dir() / id / "server_det" / "inference.onnx");
        if (with_recogniser) {
            write_file(ocr_dir() / id / "rec" / "Model.ONNX");
        }
        return ocr_dir() / id;
    }
    void find_paddle_modules() {
        home.set_env("PYTHONPATH",
                     stub_modules(home.root() / "stubs", {"PIL", "paddleocr"}).string());
    }

    std::optional<std::string> stored() {
        return settings::field::screen_context_ocr_neural_model_id(host.settings());
    }
    void select_stored(const std::optional<std::string>& id) {
        host.settings().update_settings([&](settings::AppSettings& s) {
            settings::field::screen_context_ocr_neural_model_id(s) = id;
        });
    }
    // Lines "<pid> <op>" the stand-in wrote, once `count` of them are there.
    std::vector<std::string> runtime_requests(std::size_t count) {
        std::vector<std::string> lines;
        for (int i = 0; i < 250; ++i) {
            lines.clear();
            std::ifstream in(request_log);
            for (std::string line; std::getline(in, line);) {
                lines.push_back(line);
            }
            if (lines.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return lines;
    }
    // A runtime process started for the model, by way of a probe.
    pid_t running_runtime(const std::string& id) {
        probe_ocr_runtime(host.runtime_places(),
                          {ocr_dir() / id, id, OcrBackendKind::PaddleDetRec});
        const auto lines = runtime_requests(1);
        return lines.empty() ? 0 : std::stoi(lines.back());
    }
    // A complete runtime in the app's own runtime folder: the stand-in with a link to the
    // system's interpreter as its environment.
    fs::path install_runtime() {
        const fs::path top = data_dir() / "models" / "ocr-runtime" / "linux-x64" / "top";
        screen_context::test::install_stand_in_runtime(top);
        fs::create_directories(top / ".venv" / "bin");
        fs::create_symlink(screen_context::test::kSystemPython, top / ".venv" / "bin" / "python");
        return top;
    }

    wim_dax::test::TempHome home;
    fs::path runtime_root;
    std::shared_ptr<wim_dax::test::EventRecorder> events =
        std::make_shared<wim_dax::test::EventRecorder>();
    TestOcrHost host{data_dir(), home.home(), events};
    fs::path request_log = home.root() / "requests.log";
};

}  // namespace wim_dax::screen_context::ocr_models::test
