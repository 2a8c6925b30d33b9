// The onboarding's refine step in Chromium with the real program behind the test bridge, on a
// fresh home whose data folder holds no llama-server: the set-up's one beside the program is
// found, so the step offers Wim Dax Local with a model to download.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/local_refine_fixture.h"
#include "pages/page_steps.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/test_bridge_app.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string body_has(const std::string& text) {
    return "document.body.innerText.includes(" + json(text).dump() + ")";
}

std::string step_shown(const std::string& text) {
    return "document.querySelector('.onboarding-heading')?.textContent === " + json(text).dump();
}

class OnboardingRefine : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        if (const auto server = built_llama_server(); !server) {
            GTEST_SKIP() << server.error();
        }
        home_.set_env("WIM_DAX_HF_BASE_URL", hub_.base_url());
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_main_view(*app_, home_.root() / "profile");
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    fs::path llm_dir() const { return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "llm"; }

    // The onboarding up to its refine step, the speech model being the one already here.
    void walk_to_refine() {
        WebDriverSession& page = *page_;
        wait_for(page, body_has("Local by default"), 15000);
        ASSERT_NO_FATAL_FAILURE(click_button(page, "Get started"));
        wait_for(page, button_ready("Continue"), 5000);
        ASSERT_NO_FATAL_FAILURE(click_button(page, "Continue"));
        wait_for(page, button_ready("Use this model"), 15000);
        ASSERT_NO_FATAL_FAILURE(click_button(page, "Use this model"));
        // The step waits for the refine catalogue, which first asks the hub for its models.
        wait_for(page, step_shown("Polish your words on this computer"), 25000);
    }

    FakeHttpServer hub_;
    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(OnboardingRefine, OffersWimDaxLocal) {
    ASSERT_NO_FATAL_FAILURE(walk_to_refine());
    WebDriverSession& page = *page_;
    wait_for(page, button_ready("Set up Wim Dax Local"), 15000);
    (void)page.save_screenshot("onboarding-refine-local.png");
    const auto offer =
        page.run("return document.querySelector('[data-testid=refine-local-offer]')?.textContent;");
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(*offer,
              "Wim Dax Local is ready on this computer: it downloads Qwen3.5 0.8B and runs it "
              "with its own llama-server.");
    const auto primary = page.run(
        "return [...document.querySelectorAll('.action-button--primary')]"
        ".map((b) => b.textContent.trim());");
    ASSERT_TRUE(primary) << primary.error();
    EXPECT_EQ(*primary, json::array({"Set up Wim Dax Local"}));
    // The data folder was never given a runtime to find it.
    EXPECT_FALSE(fs::exists(llm_dir() / "runtime"));

    // A hub that refuses the model: the step says so in the program's words and keeps nothing.
    const std::string file = "/unsloth/Qwen3.5-0.8B-GGUF/resolve/main/Qwen3.5-0.8B-Q4_K_M.gguf";
    for (const char* method : {"HEAD", "GET"}) {
        hub_.on(method, file,
                ScriptedResponse{.status = 403, .content_type = "text/plain", .body = "Gated."});
    }
    ASSERT_NO_FATAL_FAILURE(click_button(page, "Set up Wim Dax Local"));
    wait_for(page,
             "document.querySelector('[role=alert]')?.textContent === "
             "'Could not set up Wim Dax Local.'",
             30000);
    const auto reason =
        page.run("return document.getElementById('refine-error-reason')?.textContent;");
    ASSERT_TRUE(reason && reason->is_string()) << (reason ? reason->dump() : reason.error());
    EXPECT_NE(reason->get<std::string>().find("403"), std::string::npos) << *reason;
    EXPECT_FALSE(hub_.requests("GET", file).empty());
    EXPECT_FALSE(fs::exists(llm_dir() / "qwen3.5-0.8b-q4km"));
    wait_for(page, button_ready("Skip for now"), 5000);
}

}  // namespace
}  // namespace wim_dax::test
