// The OCR model commands in the real wim_dax binary, called as the model pages call them.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "screen_context/ocr_models/ocr_catalog.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using OcrCommandsBridge = test_bridge::RunningAppSession;

// The calls share one running program and build on each other: the catalog answer gives the
// install folder that the last file check is worked out from.
TEST_F(OcrCommandsBridge, TheModelPagesCommandsAnswerFromTheRunningApp) {
    // Cleared before start(), so that a hash set on the test machine does not reach the program
    // and change the answer of prepare_ocr_runtime below.
    home_.unset_env("WIM_DAX_OCR_RUNTIME_SHA256");
    start();
    const json catalog = invoke(1, "get_ocr_model_catalog");
    ASSERT_EQ(catalog["status"], "ok") << catalog.dump();
    const auto& models = catalog["data"]["models"];
    // An ASSERT, because front() and back() below need a list that is not short.
    ASSERT_EQ(models.size(), screen_context::ocr_models::ocr_catalog().size());
    EXPECT_EQ(models.front()["id"], "got-ocr2");
    EXPECT_EQ(models.back()["id"], "tessdata-best");
    for (const auto& model : models) {
        EXPECT_EQ(model["installed"], false) << model.dump();
    }
    const fs::path root = catalog["data"]["install_root"].get<std::string>();
    EXPECT_EQ(root.filename(), "ocr");

    const json deleted = invoke(2, "delete_ocr_model", {{"catalogId", "glm-ocr"}});
    ASSERT_EQ(deleted["status"], "ok") << deleted.dump();
    EXPECT_EQ(deleted["data"]["installed"], false);

    EXPECT_EQ(invoke(3, "set_ocr_model_selection", {{"neuralModelId", ""}})["error"],
              "Unknown OCR catalog id: ''.");
    // JSON null is accepted as a selection, while a string has to be a catalog id.
    EXPECT_EQ(invoke(4, "set_ocr_model_selection", {{"neuralModelId", nullptr}})["status"], "ok");
    EXPECT_EQ(invoke(5, "prepare_ocr_runtime", {{"catalogId", "got-ocr2"}})["error"],
              "No verified OCR runtime is configured for this system.");
    // The refused prepare call must stop before it makes a download folder. That folder would be a
    // sibling of the install root: for X/ocr it is X/ocr-runtime/downloads.
    EXPECT_FALSE(fs::exists(root.parent_path() / "ocr-runtime" / "downloads"));
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
