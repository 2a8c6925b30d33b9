// The listen mode's voice pages in Chromium with the real program behind the test bridge, started
// with speech output on: Voice Design lists and tunes the program's own voice, and Voice
// cloning shows the program's refusal of a microphone it cannot find, lists the program's voice
// profiles and switches a profile's improvement through the program; a Story Studio draft
// survives a reload; a story the program renders is listed in Generated audio.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "pages/page_steps.h"
#include "pages/second_client.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPrelude = R"(
const buttonWith = (text) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text && !b.disabled);
const statusText = () => document.querySelector(".listen-status")?.textContent ?? "";
)";

class ListenModeBrowser : public testing::Test {
protected:
    void SetUp() override {
        if (run_process({"sh", "-c", "command -v chromedriver"}).exit_code != 0) {
            GTEST_SKIP() << "chromedriver is not installed (Debian's chromium-driver)";
        }
        write_settings_store(data_dir(), [](json& settings) {
            settings["onboarding_completed"] = true;
            settings["app_theme"] = "light";
            settings["tts_enabled"] = true;
        });
        // No sound server: the microphone is refused the same way on every machine.
        home_.set_env("PULSE_SERVER", "unix:" + (home_.root() / "no-sound-server").string());
        app_ = std::make_unique<TestBridgeApp>(WIM_DAX_BINARY, home_, home_.root() / "bridge.json");
        ASSERT_TRUE(app_->ready()) << app_->output();
        auto browser = open_main_view(*app_, home_.root() / "profile");
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    }
    void TearDown() override {
        page_.reset();
        if (app_) {
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        }
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    void show(const std::string& section) {
        in_page(
            "window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: "
            "'listen', section: '" +
            section + "' } }));");
        wait_for(*page_, "document.querySelector('[data-section=\"" + section + "\"]') !== null",
                 10000);
    }

    // The result of a page expression once `condition` holds (within `ms`), else the timeout's
    // null; the expression is read either way so a failure shows what the page had.
    json when(const std::string& condition, const std::string& expression, int ms = 15000) {
        const json took = wait_for(
            *page_, "(() => {" + std::string(kPrelude) + "return " + condition + "; })()", ms);
        EXPECT_FALSE(took.is_null()) << "timed out waiting for " << condition;
        return in_page("return " + expression + ";");
    }

    // One command sent to the program as the main window would send it; answers its data.
    json call(const std::string& command, const json& args) {
        const auto address = bridge_address(app_->bridge());
        EXPECT_TRUE(address) << address.error();
        if (!address)
            return json();
        const auto answer = call_as(*address, std::string(ui::kMainWindowLabel), command, args);
        EXPECT_TRUE(answer) << answer.error();
        if (!answer)
            return json();
        EXPECT_EQ((*answer)["status"], "ok") << answer->dump();
        return answer->value("data", json());
    }

    json in_page(const std::string& body) {
        const auto done = page_->run(std::string(kPrelude) + body);
        EXPECT_TRUE(done) << done.error();
        return done ? *done : json();
    }

    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(ListenModeBrowser,
       VoiceDesignLeavesCheckingForTheProgramsOwnVoiceOnceTheRealCatalogueAnswers) {
    show("voice-design");
    // The program's catalogue holds its system voices and its first preset uses them.
    const json voices = when(
        "document.querySelector('[data-testid=voice-design-setup]') === null && "
        "document.querySelector('ul[aria-label=\"My Voices\"]')?.textContent.includes('Active')",
        "document.querySelector('ul[aria-label=\"My Voices\"]')?.textContent ?? "
        "document.body.textContent");
    EXPECT_NE(voices.get<std::string>().find("System Voice"), std::string::npos) << voices;
    (void)page_->save_screenshot("listen_mode_voice_design_voices.png");
    // Tuning works on that preset's model, and a slider moved offers to save the tuned voice.
    in_page("buttonWith('Tuning').click();");
    const json tuning =
        when("document.querySelector('section[aria-label=Tuning] h3')?.textContent !== undefined",
             "document.querySelector('section[aria-label=Tuning]').textContent");
    EXPECT_NE(tuning.get<std::string>().find("Reset all"), std::string::npos) << tuning;
    const json sliders = in_page(
        "return document.querySelectorAll('section[aria-label=Tuning] input[type=range]').length;");
    ASSERT_GT(sliders.get<int>(), 0) << tuning;
    in_page(
        "const slider = document.querySelector('section[aria-label=Tuning] input[type=range]');"
        "const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
        "set.call(slider, slider.max);"
        "slider.dispatchEvent(new Event('input', { bubbles: true }));");
    // A slider hands its value on when the key or pointer that moved it is let go.
    in_page(
        "document.querySelector('section[aria-label=Tuning] input[type=range]')"
        ".dispatchEvent(new KeyboardEvent('keyup', { key: 'End', bubbles: true }));");
    when("buttonWith('Save Tuned Voice') !== undefined", "true");
    (void)page_->save_screenshot("listen_mode_voice_design_tuning.png");
}

TEST_F(ListenModeBrowser, RecordFromMicrophoneShowsTheProgramsAnswerAsTheStatus) {
    show("voice-cloning");
    when("buttonWith('Record from microphone') !== undefined", "true");
    in_page("buttonWith('Record from microphone').click();");
    const json status = when(
        "statusText() !== '' && statusText() !== 'Listening… tap stop when you are done "
        "speaking.' || buttonWith('Stop recording') !== undefined",
        "statusText()");
    (void)page_->save_screenshot("listen_mode_voice_cloning_record.png");
    EXPECT_EQ(status, "No input device available");
    EXPECT_EQ(in_page("return buttonWith('Record from microphone') !== undefined;"), true);
}

TEST_F(ListenModeBrowser, AStoredProfileIsListedAndItsImprovementSwitchedOnByTheProgram) {
    const json made =
        call("create_tts_voice_profile",
             {{"label", "Field Recorder"}, {"description", nullptr}, {"transcript", nullptr}});
    const std::string id = made.value("id", "");
    ASSERT_FALSE(id.empty()) << made;
    show("voice-cloning");
    const json tile = when("document.querySelector('[data-profile=\"" + id + "\"]') !== null",
                           "document.querySelector('[data-profile=\"" + id + "\"]').textContent");
    EXPECT_NE(tile.get<std::string>().find("Field Recorder"), std::string::npos) << tile;
    EXPECT_NE(tile.get<std::string>().find("0s collected"), std::string::npos) << tile;
    in_page("buttonWith('Use profile').click();");
    const json status = when("statusText().startsWith('Continuous improvement')", "statusText()");
    (void)page_->save_screenshot("listen_mode_voice_cloning_improvement.png");
    EXPECT_EQ(status,
              "Continuous improvement is collecting qualified dictations for \"Field Recorder\".");
    // The program keeps the switch: its own list now has the profile collecting.
    const json profiles = call("list_tts_voice_profiles", json::object());
    ASSERT_TRUE(profiles.is_array()) << profiles;
    bool collecting = false;
    for (const auto& profile : profiles) {
        if (profile.value("id", "") == id)
            collecting = profile.value("continuous_improvement_enabled", false);
    }
    EXPECT_TRUE(collecting) << profiles;
    when("buttonWith('Turn off') !== undefined", "true");
}

TEST_F(ListenModeBrowser, AStoryStudioScriptAndToolSurviveAReload) {
    const std::string kScript =
        "Narrator: Rain [whispers] on the old roof.\nStranger: Who is there?";
    show("story-studio");
    const std::string field = "document.querySelector('textarea[aria-label=Script]')";
    when(field + " !== null", "true");
    in_page(field + ".focus(); " + field + ".select();");
    ASSERT_TRUE(page_->devtools("Input.insertText", {{"text", kScript}}));
    when(field + ".value === " + json(kScript).dump(), "true");
    in_page(
        "[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent === "
        "'Cast').click();");
    when("buttonWith('Add Character') !== undefined", "true");

    const json url = in_page("return location.href;");
    ASSERT_TRUE(page_->navigate(url.get<std::string>()));
    wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    show("story-studio");
    // The draft opens where it was left: the cast tool, and the script behind the script tool.
    when("buttonWith('Add Character') !== undefined", "true");
    (void)page_->save_screenshot("listen_mode_story_cast.png");
    in_page(
        "[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent === "
        "'Script').click();");
    const json script = when(field + " !== null", field + ".value");
    EXPECT_EQ(script, kScript);
    // The stranger is not in the cast, so the script is marked and cannot be rendered yet.
    EXPECT_EQ(in_page("return document.querySelector('.script-speaker--unknown')?.textContent;"),
              "Stranger");
    EXPECT_EQ(in_page("return buttonWith('Generate') === undefined;"), true);
    (void)page_->save_screenshot("listen_mode_story_script.png");
}

// The example script with the program's default cast is rendered by the program: the queue card
// follows it and the finished story is listed with its lines and script.
TEST_F(ListenModeBrowser, GeneratedAudioStartsEmptyThenListsAndPlaysARenderedStory) {
    show("story-audio-history");
    const json empty =
        when("document.querySelector('[data-testid=generated-audio-empty]') !== null",
             "document.querySelector('[data-testid=generated-audio-empty]').textContent");
    EXPECT_EQ(empty,
              "No generated audio yetGenerated stories will appear here after the first render.");

    show("story-studio");
    when("buttonWith('Generate') !== undefined", "true");
    in_page("buttonWith('Generate').click();");
    const json toast = when("document.querySelector('[data-sonner-toast]') !== null",
                            "document.querySelector('[data-sonner-toast]').textContent");
    EXPECT_EQ(toast, "Story audio queued. Open Generated Audio to track it.");

    show("story-audio-history");
    const std::string row = "document.querySelector('.story-row')";
    const json listed = when(row + " !== null", row + ".textContent", 90000);
    (void)page_->save_screenshot("listen_mode_generated_audio.png");
    EXPECT_NE(listed.get<std::string>().find("The city lights flickered awake."), std::string::npos)
        << listed;
    EXPECT_NE(listed.get<std::string>().find("3 lines"), std::string::npos) << listed;
    EXPECT_NE(listed.get<std::string>().find("Script saved"), std::string::npos) << listed;

    in_page(row + ".click();");
    when("buttonWith('Save processed copy') !== undefined", "true");
    // A program started for testing has no windows and lends no files to pages, so the player
    // shows its load failure rather than playing.
    in_page("document.querySelector('.waveform-player__play').click();");
    const json refusal = when(
        "[...document.querySelectorAll('[data-sonner-toast]')].some((t) => "
        "t.textContent === 'Could not load story audio.')",
        "document.querySelector('.story-player audio').src");
    EXPECT_EQ(refusal, "");
    (void)page_->save_screenshot("listen_mode_generated_audio_player.png");
}

// The hub window's speech tab shows the program's own speech catalogue.
TEST_F(ListenModeBrowser, TheHubsSpeechTabShowsTheProgramsSpeechCatalogue) {
    const json overview =
        json::parse(call("get_model_platform_overview_json", json::object()).get<std::string>());
    const bool listed =
        overview.contains("tts") && !overview["tts"].value("models", json::array()).empty();
    auto hub = open_browser_view(*app_, home_.root() / "profile-hub", ui::kModelHubWindowLabel,
                                 "/src/detail/index.html?section=model-hub");
    ASSERT_TRUE(hub) << hub.error();
    auto& page = **hub;
    wait_for(page, "document.querySelector('#model-hub-tab-tts') !== null", 10000);
    ASSERT_TRUE(page.run("document.querySelector('#model-hub-tab-tts').click(); return true;"));
    // With speech models the panel shows their cards, else the empty library's sentence.
    const std::string panel = "document.querySelector('#model-hub-panel-tts')";
    const json took = wait_for(
        page,
        listed ? panel + "?.querySelector('.catalog-card') != null"
               : panel +
                     "?.textContent.includes('No compatible TTS models have been downloaded for "
                     "this computer yet.')",
        15000);
    EXPECT_FALSE(took.is_null());
    (void)page.save_screenshot("listen_mode_hub_speech.png");
}

// A stand-in for the view's message handler: the speech catalogue, voices and token answers come
// from the table below, every other command goes to the running program over its test bridge,
// whose events reach the page as the view's window events.
constexpr const char* kFakeSpeechBridge = R"js(
window.__answers = {
  get_model_platform_overview_json: JSON.stringify({ tts: {
    providers: [
      { id: "openvoice", label: "OpenVoice", available: true, runtime: { label: "OpenVoice runtime" } },
      { id: "local_sidecar_api", label: "Local speech server", available: true },
    ],
    models: [
      { provider_id: "openvoice", id: "openvoice", label: "OpenVoice V2", locale: "en-US",
        description: "Tone-colour voice cloning with fine delivery controls.", source_kind: "runtime",
        downloadable: true, installed: true, runnable: true, capabilities: { supports_voice_cloning: true },
        delivery_support: { expressiveness_mode: "unsupported", advanced_controls: [] } },
      { provider_id: "local_sidecar_api", id: "xtts-v2", label: "XTTS v2", locale: "en-US",
        description: "Multilingual voice cloning from a short reference.", source_kind: "runtime",
        downloadable: true, installed: false, runnable: false, license_label: "Coqui Public Model License",
        source_url: "https://huggingface.co/coqui/XTTS-v2", capabilities: { supports_voice_cloning: true },
        delivery_support: { expressiveness_mode: "unsupported", advanced_controls: [] } },
    ] } }),
  list_tts_voice_presets: [{ id: "narrator", label: "Narrator", provider_id: "openvoice", model_id: "openvoice",
    voice_id: null, voice_profile_id: null, voice_label_snapshot: null, locale_snapshot: null,
    tuning: { tempo_rate: 1, expressiveness: 0.5, exaggeration: 0.5, randomness: 0.7, guidance: 0.5,
              stability: 0.5, repetition_penalty: 1.2, style_instructions: null, advanced_overrides: {} } }],
  list_tts_voice_profiles: [],
  get_available_tts_voices: [],
  get_tts_voices_for_selection: [],
  get_hugging_face_token_status: { configured: false, source: null },
  set_hugging_face_token: { configured: true, source: "wim_dax" },
};
(() => {
  const start = window.__fakeBridgeStart;
  const waiting = new Map();
  let next = 1;
  let socket;
  const open = () => (socket ??= new Promise((resolve) => {
    const ws = new WebSocket(start.url);
    ws.onopen = () => ws.send(JSON.stringify({ type: "hello", token: start.token, label: start.label }));
    ws.onmessage = ({ data }) => {
      const message = JSON.parse(data);
      if (message.type === "ready") resolve(ws);
      else if (message.type === "event")
        window.dispatchEvent(new CustomEvent("wim-dax-event", { detail: { event: message.event, payload: message.payload } }));
      else if (message.type === "result") waiting.get(message.id)?.(message);
    };
  }));
  window.__calls = [];
  window.webkit = { messageHandlers: { bridge: { postMessage: async ({ cmd, args }) => {
    window.__calls.push(cmd);
    if (cmd in window.__answers) return { status: "ok", data: window.__answers[cmd] };
    const ws = await open();
    const id = next++;
    return new Promise((resolve) => {
      waiting.set(id, ({ status, data, error }) => { waiting.delete(id); resolve({ status, data, error }); });
      ws.send(JSON.stringify({ type: "invoke", id, cmd, args }));
    });
  } } } };
})();
)js";

// Pages whose speech answers are stood in, for what the program cannot list itself: a voice model
// with its full tuning and a gated model behind a token and publisher terms.
class ListenModeBrowserFakeBridge : public ListenModeBrowser {
protected:
    void SetUp() override {
        ListenModeBrowser::SetUp();
        page_.reset();
    }

    std::unique_ptr<WebDriverSession> open_view(std::string_view label, const std::string& path,
                                                const std::string& profile) {
        auto session = WebDriverSession::start(home_.root() / profile);
        EXPECT_TRUE(session) << session.error();
        if (!session)
            return nullptr;
        auto scripts = ui::view_start_scripts(label, "test");
        scripts.front() = ui::shell_start_script(
            {{"label", label}, {"platform", "linux"}, {"version", "test"}, {"bridge", "webkit"}});
        const auto& bridge = app_->bridge();
        scripts.push_back(
            "window.__fakeBridgeStart = " +
            json{{"url", bridge["url"]}, {"token", bridge["token"]}, {"label", label}}.dump() +
            ";");
        scripts.emplace_back(kFakeSpeechBridge);
        for (const auto& script : scripts) {
            EXPECT_TRUE((*session)->add_start_script(script));
        }
        EXPECT_TRUE((*session)->devtools(
            "Emulation.setDeviceMetricsOverride",
            {{"width", 1280}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}}));
        EXPECT_TRUE((*session)->navigate(app_->origin() + path));
        return std::move(*session);
    }

    json run_in(WebDriverSession& page, const std::string& body) {
        const auto done = page.run(std::string(kPrelude) + kTyping + body);
        EXPECT_TRUE(done) << done.error();
        return done ? *done : json();
    }
    json wait_in(WebDriverSession& page, const std::string& condition) {
        const json took = wait_for(
            page, "(() => {" + std::string(kPrelude) + "return " + condition + "; })()", 15000);
        EXPECT_FALSE(took.is_null()) << "timed out waiting for " << condition << "\n"
                                     << run_in(page, "return document.body.innerText;");
        return took;
    }

    // Text typed into a field as React sees typing.
    static constexpr const char* kTyping = R"(
const typeInto = (field, text) => {
  const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;
  set.call(field, text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
};
)";
};

TEST_F(ListenModeBrowserFakeBridge, VoiceDesignTunesAnOpenVoicePresetWithItsFiveControls) {
    page_ = open_view(ui::kMainWindowLabel, "/", "profile-fake");
    ASSERT_TRUE(page_);
    wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    show("voice-design");
    wait_in(*page_, "buttonWith('Tuning') !== undefined");
    run_in(*page_, "buttonWith('Tuning').click();");
    wait_in(
        *page_,
        "document.querySelectorAll('section[aria-label=Tuning] input[type=range]').length === 5");
    run_in(*page_,
           "const slider = document.querySelector('input[type=range][aria-label=\"Tone Blend\"]');"
           "typeInto(slider, '0.7');");
    run_in(*page_,
           "document.querySelector('input[type=range][aria-label=\"Tone Blend\"]')"
           ".dispatchEvent(new KeyboardEvent('keyup', { key: 'End', bubbles: true }));");
    wait_in(*page_, "buttonWith('Save Tuned Voice') !== undefined");
    const json heading =
        run_in(*page_, "return document.querySelector('section[aria-label=Tuning] h3').title;");
    EXPECT_EQ(heading, "Tuning applies to OpenVoice V2");
    (void)page_->save_screenshot("listen_fake_voice_design_tuning.png");
}

TEST_F(ListenModeBrowserFakeBridge, AGatedSpeechModelAsksForATokenThenThePublishersTerms) {
    auto hub = open_view(ui::kModelHubWindowLabel, "/src/detail/index.html?section=model-hub",
                         "profile-fake-hub");
    ASSERT_TRUE(hub);
    auto& page = *hub;
    wait_in(page, "document.querySelector('#model-hub-tab-tts') !== null");
    run_in(page, "document.querySelector('#model-hub-tab-tts').click();");
    wait_in(page, "document.querySelector('[data-model=\"xtts-v2\"] [role=button]') !== null");
    run_in(page, "document.querySelector('[data-model=\"xtts-v2\"] [role=button]').click();");
    wait_in(page,
            "document.querySelector('[role=dialog]')?.textContent.includes('Hugging Face access "
            "required') && document.body.textContent.includes('No Hugging Face token is saved')");
    (void)page.save_screenshot("listen_fake_access_dialog.png");
    run_in(page,
           "typeInto(document.querySelector('[role=dialog] input[type=password]'), 'hf_example');");
    wait_in(page, "buttonWith('Save token and download') !== undefined");
    run_in(page, "buttonWith('Save token and download').click();");
    wait_in(page,
            "document.querySelector('[role=dialog]')?.textContent.includes('License "
            "acknowledgement required')");
    run_in(page,
           "document.querySelectorAll('[role=dialog] input[type=checkbox]').forEach((box) => "
           "box.click());");
    wait_in(page, "buttonWith('Continue') !== undefined");
    (void)page.save_screenshot("listen_fake_terms_dialog.png");
    const json calls = run_in(page,
                              "return window.__calls.filter((c) => c === 'download_tts_hf_model' "
                              "|| c === 'set_hugging_face_token');");
    EXPECT_EQ(calls, json::array({"set_hugging_face_token"})) << "no download before Continue";
}

}  // namespace
}  // namespace wim_dax::test
