// The twelve catalogue entries as the pages see them: their order and JSON, the lookup by id,
// what makes a model installed and runnable, and the download progress event.
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "screen_context/ocr_models/ocr_download_progress.h"
#include "screen_context/ocr_models/ocr_model_descriptor.h"
#include "screen_context/ocr_models/ocr_model_files.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::OcrModelsFixture;
using test::write_file;

class OcrCatalog : public OcrModelsFixture {
protected:
    // The double dereference goes through the lookup result and then through the entry it holds,
    // so the id must be in the catalogue; an unknown one leaves an error and nothing to
    // dereference.
    OcrModelDescriptor describe(std::string_view id) {
        return describe_ocr_model(host, **find_ocr_catalog_entry(id), std::nullopt);
    }
};

// Takes ordered_json because a plain nlohmann::json sorts its keys, which would hide the insertion
// order the callers compare.
std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

TEST_F(OcrCatalog, ListsTwelveEntriesInOrderWithTheirKeysInOrder) {
    // Set before the catalogue is built, because the expected repository URL of each entry is this
    // base, a slash and the repository id.
    home.set_env("WIM_DAX_HF_BASE_URL", "http://127.0.0.1:9/hub");
    const auto catalog = build_ocr_model_catalog(host);
    ASSERT_TRUE(catalog) << catalog.error();
    std::vector<std::string> ids;
    for (const auto& model : catalog->models) {
        ids.push_back(model.id);
        EXPECT_EQ(model.source_kind, OcrCatalogSourceKind::LocalDirectory) << model.id;
        EXPECT_EQ(model.hf_repo_url, "http://127.0.0.1:9/hub/" + model.hf_repo_id);
        EXPECT_FALSE(model.installed) << model.id;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"got-ocr2", "pp-ocrv6", "pp-ocrv5", "lighton-ocr-2-1b",
                                             "chandra-ocr-2", "olmocr-2-7b", "glm-ocr",
                                             "qwen2.5-vl-3b", "dots-ocr-mlx", "dots-mocr-mlx",
                                             "nanonets-ocr2-3b-mlx", "tessdata-best"}));

    const auto json = ocr_model_catalog_json(*catalog);
    EXPECT_EQ(keys_of(json), (std::vector<std::string>{"install_root", "models"}));
    EXPECT_EQ(json.at("install_root"), ocr_dir().string());
    const auto& first = json.at("models").at(0);
    EXPECT_EQ(keys_of(first), (std::vector<std::string>{
                                  "id", "title", "vendor", "description", "source_kind", "backend",
                                  "size_hint_label", "languages_label", "installed",
                                  "storage_location", "install_path", "selected", "runnable",
                                  "hf_repo_id", "license_label", "upstream_url", "hf_repo_url"}));
    EXPECT_EQ(first.at("source_kind"), "local_directory");
    EXPECT_EQ(first.at("backend"), "transformers_vl");
    // A missing location is written as an explicit null, so the key stays in the object, while
    // install_path is filled in even for a model that is not installed.
    EXPECT_EQ(first.at("storage_location"), nullptr);
    EXPECT_EQ(first.at("install_path"), (ocr_dir() / "got-ocr2").string());
    EXPECT_EQ(json.at("models").at(11).at("backend"), "tessdata_pack");
    EXPECT_EQ(json.at("models").at(11).at("upstream_url"),
              "https://github.com/tesseract-ocr/tessdata_best");
}

TEST_F(OcrCatalog, LookupIsByExactIdOnly) {
    EXPECT_EQ((*find_ocr_catalog_entry("pp-ocrv5"))->source_dir_name, "PP-OCRv5");
    // Other casing, a trailing space, another spelling and an empty id must all miss, so the
    // lookup neither trims nor folds case. The error quotes the id as it was given, which keeps a
    // stray space visible.
    for (const char* id : {"GOT-OCR2", "got-ocr2 ", "GOT-OCR 2.0", ""}) {
        const auto found = find_ocr_catalog_entry(id);
        ASSERT_FALSE(found) << id;
        EXPECT_EQ(found.error(), "Unknown OCR catalog id: '" + std::string(id) + "'.");
    }
}

TEST_F(OcrCatalog, AnEmptyInstallFolderIsNotInstalled) {
    // The folder alone must not count as an install; install_path still names it, because that is
    // where the model would go.
    fs::create_directories(ocr_dir() / "glm-ocr");
    const auto descriptor = describe("glm-ocr");
    EXPECT_FALSE(descriptor.installed);
    EXPECT_FALSE(descriptor.runnable);
    EXPECT_FALSE(descriptor.storage_location);
    EXPECT_EQ(descriptor.install_path, (ocr_dir() / "glm-ocr").string());
}

TEST_F(OcrCatalog, MlxModelsLiveTwoLevelsDeep) {
    // These entries sit in an organisation folder and then a repository folder, not in a single
    // folder named after the catalogue id.
    const fs::path folder = ocr_dir() / "mlx-community" / "dots.ocr-4bit";
    write_file(folder / "config.json");
    // The mixed-case suffix must not keep the weights from being recognised.
    write_file(folder / "weights.SafeTensors");
    const auto descriptor = describe("dots-ocr-mlx");
    EXPECT_TRUE(descriptor.installed);
    EXPECT_EQ(descriptor.install_path, folder.string());
    EXPECT_EQ(descriptor.storage_location, models::ModelStorageLocation::Local);
}

TEST_F(OcrCatalog, APaddlePairNeedsBothFoldersAndItsModules) {
    find_paddle_modules();
    install_paddle("pp-ocrv5");
    // The false leaves this pair with its detector only. It still counts as installed, since model
    // files are there, but it cannot run without the second folder.
    install_paddle("pp-ocrv6", false);
    const auto pair = describe("pp-ocrv5");
    EXPECT_TRUE(pair.installed);
    EXPECT_TRUE(pair.runnable);
    const auto detector_only = describe("pp-ocrv6");
    EXPECT_TRUE(detector_only.installed);
    EXPECT_FALSE(detector_only.runnable);
}

TEST_F(OcrCatalog, TheSystemEnglishPackInTessdataBestIsRunnableWithoutTheRuntime) {
    const fs::path system_pack = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
    // The test copies a real English pack from this system path, so it is skipped on machines
    // without it.
    if (!fs::exists(system_pack)) {
        GTEST_SKIP() << "tesseract-ocr-eng is not installed";
    }
    // With both variables unset, a runnable answer cannot depend on an interpreter configured
    // through them.
    home.unset_env("OCR_RUNTIME_PYTHON");
    home.unset_env("OCR_RUNTIME_ROOT");
    fs::create_directories(ocr_dir() / "tessdata-best" / "tessdata_best");
    fs::copy_file(system_pack, ocr_dir() / "tessdata-best" / "tessdata_best" / "eng.traineddata");
    EXPECT_TRUE(describe("tessdata-best").runnable);
    // The finder returns the nested folder that directly holds the traineddata file, not the
    // install folder above it.
    EXPECT_EQ(find_tessdata_dir(ocr_dir() / "tessdata-best"),
              ocr_dir() / "tessdata-best" / "tessdata_best");
}

TEST_F(OcrCatalog, AFailedDependencyCheckHoldsUntilTheCacheIsCleared) {
    write_file(ocr_dir() / "got-ocr2" / "config.json");
    write_file(ocr_dir() / "got-ocr2" / "model.safetensors");
    // The model files are complete, so only the missing Python modules can make this false. The
    // failed check is remembered.
    EXPECT_FALSE(describe("got-ocr2").runnable);
    home.set_env(
        "PYTHONPATH",
        test::stub_modules(home.root() / "stubs", {"PIL", "torch", "transformers"}).string());
    // The stub modules can be imported by now, yet the answer stays false because it comes from
    // the cache. Only the clearing below makes the next call check again.
    EXPECT_FALSE(describe("got-ocr2").runnable);
    clear_ocr_dependency_probe_cache();
    EXPECT_TRUE(describe("got-ocr2").runnable);
}

// A hung interpreter is killed at the limit and its backend counts as missing.
TEST_F(OcrCatalog, AHungDependencyCheckIsKilledAtItsLimit) {
    const fs::path pid_file = home.root() / "probe.pid";
    const fs::path python = home.root() / "hung-python";
    // The shell writes its own pid and then execs sleep, which keeps that pid. The file therefore
    // names the very process that has to be gone; without exec the sleep would be a child with
    // another pid.
    screen_context::test::write_script(
        python, "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 600\n");
    home.set_env("OCR_RUNTIME_PYTHON", python.string());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(check_ocr_runtime_dependencies(host.runtime_places(),
                                                OcrBackendKind::TransformersVl, 500ms));
    // Far above the 500 ms limit to allow for a slow machine, and far below the 600 s sleep, so
    // waiting for the script to end by itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::ifstream in(pid_file);
    pid_t pid = 0;
    in >> pid;
    // A zero would mean the script never wrote its pid, and the check on the process would then
    // prove nothing.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(screen_context::test::process_gone(pid));

    // With the model files in place, the runnable answer hangs on the dependency check alone. This
    // call passes no limit, so the default one applies.
    write_file(ocr_dir() / "got-ocr2" / "config.json");
    write_file(ocr_dir() / "got-ocr2" / "model.safetensors");
    const auto listed = std::chrono::steady_clock::now();
    EXPECT_FALSE(describe("got-ocr2").runnable);
    const auto waited = std::chrono::steady_clock::now() - listed;
    // A wait of nearly the whole limit shows that the answer came from a probe that ran out of
    // time, not from a quick failure or a remembered result.
    EXPECT_GE(waited, kOcrDependencyProbeLimit - 1s);
    EXPECT_LT(waited, kOcrDependencyProbeLimit + 60s) << "a hang guard: the probe sleeps 600 s";
}

TEST_F(OcrCatalog, ProgressEventsCarryAPercentageAndTheirKeysInOrder) {
    emit_ocr_download_progress(host.events(), {.catalog_id = "pp-ocrv5",
                                               .stage = "downloading",
                                               .downloaded = 50,
                                               .total = 200,
                                               .file = "det.onnx",
                                               .file_index = 1,
                                               .file_count = 4});
    // A total of zero must give a percentage of 0.0 and not a division by zero. The file is left
    // out here and must arrive as null.
    emit_ocr_download_progress(host.events(), {.catalog_id = "pp-ocrv5",
                                               .stage = "failed",
                                               .downloaded = 7,
                                               .total = 0,
                                               .error = "Download cancelled."});
    const auto payloads = events->payloads("ocr-download-progress");
    ASSERT_EQ(payloads.size(), 2u);
    // Comparing the dumped text fixes the alphabetical key order and the explicit null for error
    // as well as the values. The percentage is 50 / 200 * 100 = 25.0.
    EXPECT_EQ(
        payloads[0].dump(),
        R"({"catalog_id":"pp-ocrv5","downloaded":50,"error":null,"file":"det.onnx",)"
        R"("file_count":4,"file_index":1,"percentage":25.0,"stage":"downloading","total":200})");
    EXPECT_EQ(payloads[1].at("percentage"), 0.0);
    EXPECT_EQ(payloads[1].at("file"), nullptr);
    EXPECT_EQ(payloads[1].at("error"), "Download cancelled.");
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
