// A voice downloaded from its card in the model hub of the running program, as a user clicks
// it: the hub's Piper voice with the Sherpa-ONNX runtime. The banner says the download started
// and goes when it ends, and the voice is then the one in use: its card is the active one and the
// preset in force names it, as the Reader's voice menu shows it.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "pages/page_steps.h"
#include "settings_store_file.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/real_voice.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"
#include "tts/packs/voice_packs.h"
#include "ui/window_labels.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;

constexpr std::string_view kPackId = "tts-sherpa-en-us-ljspeech-medium";

const tts::SherpaPackDefinition& hub_pack() {
    const auto& packs = tts::sherpa_packs();
    return *std::ranges::find(packs, kPackId, &tts::SherpaPackDefinition::id);
}

class VoicePackPage : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0)
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        auto wheels = test::real_sherpa_wheels();
        ASSERT_TRUE(wheels) << wheels.error();
        auto files = test::real_hub_files(*hub_pack().hub);
        ASSERT_TRUE(files) << files.error();
        hub_ = std::make_unique<test::PinnedHubServer>(*hub_pack().hub, *files);
        test::use_cached_voice_sources(home_, *wheels, *hub_);
        test::write_settings_store(data_dir(), [](json& s) {
            s["onboarding_completed"] = true;
            s["audio_feedback"] = false;
        });
        app_ = std::make_unique<test::TestBridgeApp>(WIM_DAX_BINARY, home_,
                                                     home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
    }

    void TearDown() override {
        page_.reset();
        if (app_)
            EXPECT_EQ(app_->quit(), 0) << app_->output();
    }

    std::filesystem::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    test::TempHome home_;
    std::unique_ptr<test::PinnedHubServer> hub_;
    std::unique_ptr<test::TestBridgeApp> app_;
    std::unique_ptr<test::WebDriverSession> page_;
};

TEST_F(VoicePackPage, AVoiceDownloadedFromItsCardIsUsedAndItsBannerGoes) {
    auto view = test::open_browser_view(*app_, home_.root() / "profile", ui::kModelHubWindowLabel,
                                        "/src/detail/index.html?section=model-hub");
    ASSERT_TRUE(view) << view.error();
    page_ = std::move(*view);
    test::WebDriverSession& page = *page_;
    test::wait_for(page, "document.querySelector('[role=tablist]')", 15000);
    ASSERT_TRUE(
        page.run("[...document.querySelectorAll('[role=tab]')]"
                 ".find((tab) => tab.textContent.includes('Voices')).click();"));
    const std::string card =
        "document.querySelector('[data-model=\"" + std::string(kPackId) + "\"]')";
    test::wait_for(page, card + "?.querySelector('.catalog-card__acquire button')", 20000);
    ASSERT_TRUE(page.run(card + ".querySelector('.catalog-card__acquire button').click();"));

    const std::string banner = "document.querySelector('[role=status]')?.textContent ?? ''";
    test::wait_for(page, banner + ".includes('download started')", 20000);
    const auto active = test::wait_for(
        page, card + "?.textContent.includes('Active') && !(" + banner + ").includes('download')",
        600000);
    EXPECT_TRUE(active.is_number()) << "the card is active and the banner gone\n" << app_->output();
    const auto shown = page.run("return " + banner + ";");
    EXPECT_TRUE(shown && shown->is_string() && shown->get<std::string>().empty())
        << (shown ? shown->dump() : shown.error());

    // The preset in force speaks with the pack and names it, as the Reader's menu shows it.
    EXPECT_TRUE(test::stored_settings_pass(
        data_dir(),
        [](const json& s) {
            const auto presets = s.value("tts_voice_presets", json::array());
            const auto active_id = s.value("tts_active_preset_id", json());
            return std::ranges::any_of(presets, [&](const json& preset) {
                return preset.value("id", json()) == active_id &&
                       preset.value("model_id", "") == kPackId &&
                       preset.value("voice_label_snapshot", "") == hub_pack().label &&
                       preset.value("label", "") == hub_pack().label;
            });
        },
        std::chrono::seconds(10)))
        << test::read_file(data_dir() / "settings_store.json");
}

}  // namespace
}  // namespace wim_dax::app
