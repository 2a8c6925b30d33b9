// Choosing, clearing and removing the OCR model, with the record the capture thread reads and
// the runtime process the choice warms up.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "ocr_models_fixture.h"
#include "screen_context/ocr_models/ocr_model_install.h"
#include "screen_context/ocr_models/ocr_model_selection.h"
#include "settings/field/screen_context_ocr_neural_model_id.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::OcrModelsFixture;
using test::write_file;

using OcrSelection = OcrModelsFixture;

TEST_F(OcrSelection, ARefusedSelectionChangesNothing) {
    install_paddle("pp-ocrv6");  // installed, but no paddle modules can be found
    // An empty folder with the catalog id as its name does not count as an installed model: this
    // case expects the "not installed yet" message.
    fs::create_directories(ocr_dir() / "got-ocr2");
    // The earlier choice gives each refusal something to overwrite, and clearing the events
    // afterwards makes the count at the end cover the refused calls alone.
    select_stored("glm-ocr");
    events->clear();
    const struct {
        const char* id;
        std::string error;
    } cases[] = {
        {"nope", "Unknown OCR catalog id: 'nope'."},
        {"got-ocr2",
         "'GOT-OCR 2.0' is not installed yet \u2014 download it from Hugging Face or import from "
         "a folder."},
        {"pp-ocrv6",
         "'PP-OCRv6' is installed, but its OCR runtime is not ready yet. Download or repair the "
         "Wim Dax OCR runtime first."},
    };
    for (const auto& c : cases) {
        const auto applied = apply_ocr_model_selection(host, std::string(c.id));
        ASSERT_FALSE(applied) << c.id;
        EXPECT_EQ(applied.error(), c.error);
        EXPECT_EQ(stored(), "glm-ocr");
    }
    // Checked once after the loop, so a single event from any of the three refusals fails the
    // test.
    EXPECT_EQ(events->count("settings-changed"), 0u);
}

TEST_F(OcrSelection, ClearingAlwaysSucceedsAndStopsTheRuntime) {
    // Set before the runtime is started, because a child process receives its environment at its
    // start and would not see a later change.
    home.set_env("STAND_IN_LOG", request_log.string());
    const pid_t runtime = running_runtime("pp-ocrv5");
    // Stops here when no process came up, since the later check that it is gone would then prove
    // nothing.
    ASSERT_GT(runtime, 0);
    select_stored("pp-ocrv5");
    ASSERT_TRUE(apply_ocr_model_selection(host, std::nullopt));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(screen_context::test::process_gone(runtime));
    // A default record has neither a requested id nor a resolved model, which is how the capture
    // side sees that nothing is chosen.
    EXPECT_EQ(active_ocr_model_record(), ActiveOcrModelRecord{});
}

TEST_F(OcrSelection, ChoosingARuntimeModelStoresItAndWarmsTheRuntimeUpInTheBackground) {
    find_paddle_modules();
    install_paddle("pp-ocrv5");
    home.set_env("STAND_IN_LOG", request_log.string());
    home.set_env("STAND_IN_PROBE_DELAY", "5");
    const auto started = std::chrono::steady_clock::now();
    const auto applied = apply_ocr_model_selection(host, std::string("pp-ocrv5"));
    ASSERT_TRUE(applied) << applied.error();
    // A hang guard below the probe's five seconds, which a warm-up in the foreground would add.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(stored(), "pp-ocrv5");
    EXPECT_EQ(events->count("settings-changed"), 1u);
    // For a runtime model the resolved path is the install folder itself, unlike the language pack
    // below, which resolves one level deeper.
    const ActiveOcrModel expected{ocr_dir() / "pp-ocrv5", "pp-ocrv5", OcrBackendKind::PaddleDetRec};
    EXPECT_EQ(active_ocr_model_record(),
              (ActiveOcrModelRecord{.requested_id = "pp-ocrv5", .resolved = expected}));
    const auto requests = runtime_requests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].ends_with(" probe")) << requests[0];
    // Leaves time for a second, unwanted request to reach the log; the count must still be one
    // afterwards, so one choice causes one probe.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(runtime_requests(1).size(), 1u);
}

TEST_F(OcrSelection, ALanguagePackResolvesToItsLanguageFolderAndStopsTheRuntime) {
    // The language file lies in a `tessdata` folder inside the pack, so the record must name
    // `tessdata-best/tessdata` and not the folder named after the id.
    write_file(ocr_dir() / "tessdata-best" / "tessdata" / "deu.traineddata");
    home.set_env("STAND_IN_LOG", request_log.string());
    const pid_t runtime = running_runtime("pp-ocrv5");
    ASSERT_TRUE(apply_ocr_model_selection(host, std::string("tessdata-best")));
    EXPECT_EQ(active_ocr_model_record().resolved,
              (ActiveOcrModel{ocr_dir() / "tessdata-best" / "tessdata", "tessdata-best",
                              OcrBackendKind::TessdataPack}));
    // The process was started for pp-ocrv5, and choosing a model of another backend must not leave
    // it running.
    EXPECT_TRUE(screen_context::test::process_gone(runtime));
}

TEST_F(OcrSelection, AModelOnlyOnTheModelDriveIsListedButNeverSelectedOrResolved) {
    const fs::path drive = home.root() / "drive" / "models";
    write_file(drive / "ocr" / "tessdata-best" / "eng.traineddata");
    // The two roots differ on purpose: only the active root on the drive holds the pack.
    // TestOcrHost answers `ocr_models_dir` from the data folder but passes `resolve_model_path` on
    // to this storage record, so the two can disagree about what is present.
    core::store_model_storage_roots({.status = {.enabled = true, .connected = true},
                                     .local_root = data_dir() / "models",
                                     .active_root = drive});
    const auto descriptor =
        describe_ocr_model(host, **find_ocr_catalog_entry("tessdata-best"), std::nullopt);
    EXPECT_TRUE(descriptor.installed);
    // The listing reports the pack as installed and runnable, although the selection below refuses
    // the same id; the two answers are meant to differ.
    EXPECT_TRUE(descriptor.runnable);
    EXPECT_EQ(descriptor.storage_location, models::ModelStorageLocation::External);
    EXPECT_EQ(descriptor.install_path, (drive / "ocr" / "tessdata-best").string());

    const auto applied = apply_ocr_model_selection(host, std::string("tessdata-best"));
    ASSERT_FALSE(applied);
    EXPECT_TRUE(applied.error().starts_with("'Tesseract tessdata_best' is not installed yet"));
    // Editing a copy puts the id into the settings without going through the selection, which has
    // just refused it. This reaches the case of a stored choice whose model is not in the local
    // folder.
    auto settings = settings::read_copy(host.settings());
    settings::field::screen_context_ocr_neural_model_id(*settings) = "tessdata-best";
    // The requested id stays in the record while the resolved model is empty, so a reader can tell
    // a choice that cannot be used from no choice.
    EXPECT_EQ(refresh_active_ocr_model(host, *settings),
              ActiveOcrModelRecord{.requested_id = "tessdata-best"});
}

TEST_F(OcrSelection, RemovingTheSelectedModelStopsTheRuntimeAndClearsTheChoice) {
    find_paddle_modules();
    install_paddle("pp-ocrv5");
    home.set_env("STAND_IN_LOG", request_log.string());
    ASSERT_TRUE(apply_ocr_model_selection(host, std::string("pp-ocrv5")));
    const auto lines = runtime_requests(1);
    ASSERT_EQ(lines.size(), 1u);
    // A log line begins with the process id. `std::stoi` stops at the first character that is no
    // digit, so a line such as "4711 probe" gives 4711.
    const pid_t runtime = std::stoi(lines[0]);

    const auto removed = remove_ocr_model(host, "pp-ocrv5");
    ASSERT_TRUE(removed) << removed.error();
    // The returned description is of the state after the removal, so it must already show the
    // model as neither selected nor installed.
    EXPECT_FALSE(removed->selected);
    EXPECT_FALSE(removed->installed);
    EXPECT_FALSE(fs::exists(ocr_dir() / "pp-ocrv5"));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(screen_context::test::process_gone(runtime));
    EXPECT_EQ(active_ocr_model_record(), ActiveOcrModelRecord{});
}

TEST_F(OcrSelection, RemovingAModelThatIsNotInstalledSucceeds) {
    // Another model is selected, so the test also shows that removing glm-ocr leaves a choice it
    // does not concern alone.
    select_stored("pp-ocrv5");
    const auto removed = remove_ocr_model(host, "glm-ocr");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_FALSE(removed->installed);
    EXPECT_EQ(stored(), "pp-ocrv5");
    // "glm" is only the beginning of the known id "glm-ocr". An id must match in full, and an
    // unknown one is an error even though an absent model is not.
    const auto unknown = remove_ocr_model(host, "glm");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unknown OCR catalog id: 'glm'.");
}

}  // namespace
}  // namespace wim_dax::screen_context::ocr_models
