// The listen mode's voice pages in Chromium with the real program behind the test bridge, started
// with speech output on: Voice Design lists and tunes the program's own voice, and Voice
// cloning shows the program's refusal of a microphone it cannot find, lists the program's voice
// profiles and switches a profile's improvement through the program; a Story Studio draft
// survives a reload, a script typed fast keeps every key and is rendered line by line, a cast
// voice is its character's alone, and the studio's popovers keep to the window in two sizes; a
// story the program renders is listed in Generated audio, and a stood-in story file plays there.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/settings_store_file.h"
#include "app/test_bridge/bridge_client.h"
#include "pages/page_steps.h"
#include "pages/second_client.h"
#include "platform/text/base64.h"
#include "support/browser_view.h"
#include "support/build_paths.h"
#include "support/process.h"
#include "support/speech_fixture.h"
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

    // The main page opened anew, where the calls that `stand_ins` puts in `window.__fake` are
    // answered in the page and every other call goes to the program.
    void reopen_standing_in(const std::string& stand_ins) {
        page_.reset();
        auto browser =
            open_main_view(*app_, home_.root() / "profile-stand-in",
                           view_bridge_to_program(*app_, ui::kMainWindowLabel) + stand_ins);
        ASSERT_TRUE(browser) << browser.error();
        page_ = std::move(*browser);
        wait_for(*page_, "document.querySelector('[data-testid=workspace]') !== null", 10000);
    }

    // A press and release of the mouse's left button on the middle of the element `selector`
    // (a page expression), as a person clicks: the page may then start playing sound.
    void click(const std::string& selector) {
        const json at = in_page("const r = " + selector +
                                ".getBoundingClientRect(); return { x: r.left + r.width / 2, y: "
                                "r.top + r.height / 2 };");
        ASSERT_TRUE(at.is_object()) << at;
        for (const char* type : {"mousePressed", "mouseReleased"}) {
            ASSERT_TRUE(page_->devtools("Input.dispatchMouseEvent", {{"type", type},
                                                                     {"x", at["x"]},
                                                                     {"y", at["y"]},
                                                                     {"button", "left"},
                                                                     {"clickCount", 1}}));
        }
    }

    // Presses the play control `control` and waits until it offers Pause while the audio element
    // `audio` has played past half a second; no toast may say it failed.
    void expect_playing(const std::string& control, const std::string& audio) {
        when(control + " !== null", "true");
        ASSERT_NO_FATAL_FAILURE(click(control));
        const json shown = when(
            control + ".getAttribute('aria-label') === 'Pause' && " + audio + ".currentTime > 0.5",
            "({ control: " + control + ".getAttribute('aria-label'), position: " + audio +
                ".currentTime, toasts: [...document.querySelectorAll('[data-sonner-toast]')]"
                ".map((t) => t.textContent) })");
        EXPECT_EQ(shown["control"], "Pause") << shown;
        EXPECT_GT(shown["position"].get<double>(), 0.5) << shown;
        EXPECT_EQ(shown["toasts"], json::array()) << shown;
    }

    // Types `text` into the focused field as a fast typist's keyboard does: a key every `pace`,
    // sent over a DevTools connection of the test's own without waiting for the page to have
    // handled the key before ("\n" is Enter).
    void type_at_pace(const std::string& text, std::chrono::milliseconds pace) {
        const auto target = page_->devtools("Target.getTargetInfo", json::object());
        ASSERT_TRUE(target) << target.error();
        const std::string page_id = (*target)["targetInfo"]["targetId"];
        BridgeClient keyboard(page_->devtools_port(), "", "/devtools/page/" + page_id);
        ASSERT_TRUE(keyboard.open()) << "no DevTools connection on " << page_->devtools_port();
        int sent = 0;
        for (const char c : text) {
            const json key = c == '\n'
                                 ? json{{"key", "Enter"},
                                        {"code", "Enter"},
                                        {"windowsVirtualKeyCode", 13},
                                        {"text", "\r"}}
                                 : json{{"key", std::string(1, c)}, {"text", std::string(1, c)}};
            for (const bool down : {true, false}) {
                json params = key;
                params["type"] = down ? "keyDown" : "keyUp";
                if (!down) {
                    params.erase("text");
                }
                keyboard.send(
                    {{"id", ++sent}, {"method", "Input.dispatchKeyEvent"}, {"params", params}});
            }
            std::this_thread::sleep_for(pace);
        }
        for (int answered = 0; answered < sent; ++answered) {
            const auto got = keyboard.receive(std::chrono::seconds(30));
            ASSERT_TRUE(got.message) << answered << " of " << sent << " keys answered";
        }
    }

    void resize(int width, int height) {
        ASSERT_TRUE(page_->devtools(
            "Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}));
        when("innerWidth === " + std::to_string(width) +
                 " && innerHeight === " + std::to_string(height),
             "true");
    }

    TempHome home_;
    std::unique_ptr<TestBridgeApp> app_;
    std::unique_ptr<WebDriverSession> page_;
};

TEST_F(ListenModeBrowser,
       VoiceDesignLeavesCheckingForTheProgramsOwnVoiceOnceTheRealCatalogueAnswers) {
    show("voice-design");
    // The program's catalogue holds its system voices and its first preset uses them; a machine
    // busy with a parallel run takes a while to list them.
    const json voices = when(
        "document.querySelector('[data-testid=voice-design-setup]') === null && "
        "document.querySelector('ul[aria-label=\"My Voices\"]')?.textContent.includes('Active')",
        "document.querySelector('ul[aria-label=\"My Voices\"]')?.textContent ?? "
        "document.body.textContent",
        60000);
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

// 200 keys, five lines of them, typed at 5 ms a key: the field keeps every key in order, shows
// each line as its own line, keeps them in the draft, and the program renders five lines.
TEST_F(ListenModeBrowser, AStoryScriptTypedAtFiveMsAKeyKeepsEveryKeyAndEveryLine) {
    const std::vector<std::string> lines = {
        "Narrator: The night bus left the square at nine.",
        "Hero: I missed it by a minute, again.",
        "Guide: Then we walk along the river path.",
        "Hero: Fine, but you carry the map.",
        "Narrator: Off they went in the rain.",
    };
    std::string typed;
    for (const auto& line : lines) {
        typed += (typed.empty() ? "" : "\n") + line;
    }
    ASSERT_EQ(typed.size(), 200U);
    show("story-studio");
    const std::string field = "document.querySelector('textarea[aria-label=Script]')";
    when(field + " !== null && buttonWith('Generate') !== undefined", "true");
    in_page(field + ".focus(); " + field + ".select();");
    press(*page_, {{"key", "Backspace"}, {"code", "Backspace"}, {"windowsVirtualKeyCode", 8}});
    when(field + ".value === ''", "true");

    ASSERT_NO_FATAL_FAILURE(type_at_pace(typed, std::chrono::milliseconds(5)));
    // The field shows each key at once and hands the text to the section later, which keeps it
    // in the draft: the wait is for the draft to hold what the field holds.
    const std::string stored =
        "JSON.parse(localStorage.getItem('wim-dax-story-studio-draft-v1'))"
        ".scriptText";
    const json shown = when(
        field + ".value.length >= " + std::to_string(typed.size()) + " && " + stored +
            " === " + field + ".value",
        "({ value: " + field +
            ".value, lines: [...document.querySelectorAll('.script-highlight__line')].map((l) => "
            "l.textContent), stored: " +
            stored + " })",
        60000);
    (void)page_->save_screenshot("listen_mode_story_typed.png");
    ASSERT_EQ(shown["value"], typed);
    EXPECT_EQ(shown["lines"], json(lines));
    EXPECT_EQ(shown["stored"], typed);

    when("buttonWith('Generate') !== undefined", "true");
    in_page("buttonWith('Generate').click();");
    // While the render writes its file, the list shows that file as a story of unknown script;
    // the wait is for the render's own entry, which names its cast.
    json rendered;
    for (int tries = 0; tries < 450 && rendered.is_null(); ++tries) {
        for (const auto& item : call("list_story_audio", json::object())) {
            if (item.value("kind", "") == "story_render" && item.value("cast_count", 0) > 0) {
                rendered = item;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_FALSE(rendered.is_null()) << "no story was rendered";
    EXPECT_EQ(rendered["script_text"], typed);
    EXPECT_EQ(rendered["line_count"], lines.size());
}

// A listed voice chosen for the second character is saved as a preset of its own and given to
// that character alone: the other characters keep theirs, and the voice the rest of the program
// speaks with stays as it was.
TEST_F(ListenModeBrowser, ACastVoiceIsItsCharactersAloneAndLeavesTheProgramsVoice) {
    const json settings = call("get_app_settings", json::object());
    const json presets = call("list_tts_voice_presets", json::object());
    ASSERT_TRUE(presets.is_array()) << presets;
    json labels = json::array();
    for (const auto& preset : presets) {
        labels.push_back(preset.value("label", ""));
    }
    show("story-studio");
    when("buttonWith('Generate') !== undefined", "true");
    const std::string cast_draft =
        "JSON.parse(localStorage.getItem('wim-dax-story-studio-draft-v1')).cast.map((row) => "
        "row.presetId)";
    const json before = in_page("return " + cast_draft + ";");
    ASSERT_EQ(before.size(), 3U) << before;
    in_page(
        "[...document.querySelectorAll('[role=radio]')].find((r) => r.textContent === "
        "'Cast').click();");
    const std::string hero = "document.querySelectorAll('.story-cast .voice-picker__trigger')[1]";
    // A listed voice that no saved preset is named after, so choosing it makes a new preset. The
    // list fills in once the program has listed its voices; it is opened again should a busy page
    // have closed it meanwhile.
    const std::string fresh =
        "[...document.querySelectorAll(\"section[aria-label='Preset voices'] [role=option]\")]"
        ".find((o) => !" +
        labels.dump() + ".some((label) => o.textContent.startsWith(label)))";
    const json offered =
        when("(() => { const hero = " + hero +
                 "; if (!document.querySelector('.voice-picker__panel') && hero && !hero.disabled) "
                 "hero.click(); return " +
                 fresh + " !== undefined; })()",
             "[...document.querySelectorAll('[role=option]')].map((o) => o.textContent)", 60000);
    ASSERT_EQ(in_page("return " + fresh + " !== undefined;"), true) << offered;
    in_page(fresh + ".click();");
    const json after = when(cast_draft + "[1] !== " + json(before[1]).dump(), cast_draft);
    (void)page_->save_screenshot("listen_mode_story_cast_voice.png");

    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    const json saved = call("list_tts_voice_presets", json::object());
    ASSERT_EQ(saved.size(), presets.size() + 1) << saved;
    EXPECT_EQ(saved.back()["id"], after[1]) << saved;
    const json now = call("get_app_settings", json::object());
    for (const char* key : {"tts_active_preset_id", "selected_tts_provider_id",
                            "selected_tts_model_id", "selected_tts_voice_id"}) {
        EXPECT_EQ(now[key], settings[key]) << key;
    }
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

// A box as the page measures it, with its maximum height.
struct Box {
    double left, top, right, bottom, width, max_height;
};

Box box_of(const json& box) {
    return {box["left"], box["top"], box["right"], box["bottom"], box["width"], box["maxHeight"]};
}

constexpr const char* kMeasure = R"(
const measure = (el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
           maxHeight: parseFloat(getComputedStyle(el).maxHeight) || 0 };
};
const dialog = (name) => document.querySelector(`[role=dialog][aria-label="${name}"]`);
await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
return { width: innerWidth, height: innerHeight,
         field: measure(document.querySelector('input[aria-label="Expression tags"]')),
         button: measure(document.querySelector('.story-sounds-anchor button')),
         expression: measure(dialog('Expression controls')), sounds: measure(dialog('Sounds')) };
)";

// The expression popover's box against its field: right-aligned at the margin, 10 px below the
// field while 280 px (or the window less both margins) fit below, else raised until they do.
// Answers whether it had to be raised.
bool check_expression_box(const json& page) {
    const double width = page["width"], height = page["height"];
    const double margin = width < 640 ? 12 : 24;
    const Box field = box_of(page["field"]), box = box_of(page["expression"]);
    const double wanted = std::min(280.0, height - 2 * margin);
    const bool fits = height - margin - (field.bottom + 10) >= wanted;
    EXPECT_NEAR(box.width, std::min(448.0, width - 2 * margin), 0.5) << page;
    EXPECT_NEAR(box.right, width - margin, 0.5) << page;
    EXPECT_NEAR(box.top, fits ? field.bottom + 10 : height - margin - wanted, 0.5) << page;
    EXPECT_NEAR(box.max_height, std::max(180.0, height - margin - box.top), 0.5) << page;
    return !fits;
}

// The sounds popover's box against its button: its right edge on the button's within the
// margins, 8 px below it while 288 px (or the window less both margins) fit below or there is
// more room below than above, else 8 px above it. Answers whether it stands above.
bool check_sounds_box(const json& page) {
    const double width = page["width"], height = page["height"];
    const double margin = width < 640 ? 12 : 24;
    const Box button = box_of(page["button"]), box = box_of(page["sounds"]);
    const double wide = std::min(384.0, width - 2 * margin);
    const double below = height - margin - (button.bottom + 8), above = button.top - 8 - margin;
    const bool under = below >= std::min(288.0, height - 2 * margin) || below > above;
    EXPECT_NEAR(box.width, wide, 0.5) << page;
    EXPECT_NEAR(box.left, std::clamp(button.right - wide, margin, width - margin - wide), 0.5)
        << page;
    if (under) {
        EXPECT_NEAR(box.top, button.bottom + 8, 0.5) << page;
    } else {
        EXPECT_NEAR(box.bottom, button.top - 8, 0.5) << page;
    }
    EXPECT_NEAR(box.max_height, std::max(180.0, under ? below : above), 0.5) << page;
    return !under;
}

// Story Studio's two popovers in a wide window, then in one narrower than 640 px where the
// layout changes under them, and with their toolbar scrolled down to the window's bottom edge.
// The one preset stood in speaks with a model of inline tags, so the expression field opens;
// the rest is the program's.
TEST_F(ListenModeBrowser, StoryStudioPopoversFollowTheirFieldAndButtonInTwoWindowSizes) {
    ASSERT_NO_FATAL_FAILURE(reopen_standing_in(R"js(
window.__fake.list_tts_voice_presets = () => ({ status: "ok", data: [{
  id: "tagged", label: "Tagged", provider_id: "fish", model_id: "fish-audio-s2-pro", voice_id: null,
  voice_profile_id: null, voice_label_snapshot: "Fish", locale_snapshot: "en-US",
  tuning: { tempo_rate: 1, expressiveness: 0.5, exaggeration: 0.5, randomness: 0.7, guidance: 0.5,
            stability: 0.5, repetition_penalty: 1.2, style_instructions: null, advanced_overrides: {} } }] });
)js"));
    show("story-studio");
    const std::string field = "document.querySelector('textarea[aria-label=Script]')";
    const std::string search = "document.querySelector('input[aria-label=\"Expression tags\"]')";
    when(field + " !== null && buttonWith('Sounds') !== undefined", "true");
    in_page(field + ".focus(); " + field + ".setSelectionRange(3, 3); " + field +
            ".dispatchEvent(new MouseEvent('click', { bubbles: true }));");
    when("!" + search + ".disabled", "true");
    in_page(search + ".focus(); buttonWith('Sounds').click();");
    when("document.querySelectorAll('[role=dialog]').length === 2", "true");

    const json wide = in_page(kMeasure);
    EXPECT_FALSE(check_expression_box(wide)) << "under its field in a wide window";
    EXPECT_FALSE(check_sounds_box(wide)) << "under its button in a wide window";
    (void)page_->save_screenshot("listen_mode_story_popovers_wide.png");

    ASSERT_NO_FATAL_FAILURE(resize(560, 360));
    const json narrow = in_page(kMeasure);
    (void)check_expression_box(narrow);
    (void)check_sounds_box(narrow);

    in_page(search + ".scrollIntoView({ block: 'end' });");
    const json low = in_page(kMeasure);
    EXPECT_TRUE(check_expression_box(low)) << "raised over a field at the bottom edge";
    EXPECT_TRUE(check_sounds_box(low)) << "above a button at the bottom edge";
    (void)page_->save_screenshot("listen_mode_story_popovers_narrow.png");
}

// Generated audio with a story rendering and a finished one whose file, a spoken WAV, the
// stand-in reads for the page (the program lends no files to a page it serves for testing): the
// story's row plays it beside the render's card, and so does the player once the story is opened.
TEST_F(ListenModeBrowser, GeneratedAudioPlaysAStoodInStoryInItsRowBesideARenderAndInThePlayer) {
    const auto wav = speech_file("The lighthouse keeper counted the waves until morning came.",
                                 {.sample_rate = 24000});
    std::ifstream file(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_GT(bytes.size(), 44U) << wav;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const json story = {{"id", "harbour"},
                        {"kind", "story_render"},
                        {"project_id", nullptr},
                        {"title", "The harbour at dawn"},
                        {"script_text", "Narrator: The lighthouse keeper counted the waves."},
                        {"line_instructions", json::array()},
                        {"output_path", "/stories/harbour.wav"},
                        {"clips_path", nullptr},
                        {"created_at_ms", now - 300000},
                        {"duration_ms", (bytes.size() - 44) * 1000 / (24000 * 2)},
                        {"line_count", 1},
                        {"cast_count", 1},
                        {"generation_time_ms", 5200},
                        {"sample_rate_hz", 24000},
                        {"expression_tags_used", false},
                        {"inline_prompt_used", false},
                        {"audio_effect", "clean"},
                        {"sound_mode", nullptr},
                        {"source_model_id", nullptr},
                        {"starred", false}};
    const json render = {{"render_id", "tide"},         {"title", "The tide comes in"},
                         {"status", "rendering"},       {"created_at_ms", now - 20000},
                         {"queued_at_ms", now - 20000}, {"started_at_ms", now - 12000},
                         {"current_line", 2},           {"total_lines", 5},
                         {"speaker", "Keeper"},         {"error", nullptr},
                         {"queue_position", 1}};
    ASSERT_NO_FATAL_FAILURE(reopen_standing_in(
        "window.__fake.list_story_audio = () => ({ status: 'ok', data: [" + story.dump() +
        "] });\n"
        "window.__fake.list_story_render_jobs = () => ({ status: 'ok', data: [" +
        render.dump() +
        "] });\n"
        "(() => {\n"
        "  const wav = Uint8Array.from(atob('" +
        text::base64_encode(bytes) +
        "'), (c) => c.charCodeAt(0));\n"
        "  window.__fake['plugin:fs|read_file'] = ({ path }) => path === " +
        json(story["output_path"]).dump() +
        " ? { status: 'ok', data: wav.slice().buffer } : { status: 'error', error: "
        "'No such file.' };\n"
        "})();\n"));
    show("story-audio-history");
    const std::string card = "document.querySelector('.story-job[data-job=tide]')";
    const std::string row = "document.querySelector('.story-row[data-item=harbour]')";
    when(row + " !== null && " + card + " !== null", "true");
    EXPECT_NE(in_page("return " + card + ".textContent;")
                  .get<std::string>()
                  .find("Generating line 2 of 5"),
              std::string::npos);

    // The row's own player, beside the render's card.
    ASSERT_NO_FATAL_FAILURE(expect_playing(row + ".querySelector('.audio-row__play')",
                                           row + ".querySelector('audio')"));
    EXPECT_EQ(in_page("return " + card + " !== null;"), true);
    (void)page_->save_screenshot("listen_mode_generated_audio_playing.png");

    // The wide player of the opened story.
    in_page(row + ".querySelector('.audio-row__play').click(); " + row + ".click();");
    ASSERT_NO_FATAL_FAILURE(
        expect_playing("document.querySelector('.story-player .waveform-player__play')",
                       "document.querySelector('.story-player audio')"));
    (void)page_->save_screenshot("listen_mode_generated_audio_player_playing.png");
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
    wait_in(page,
            "document.querySelector('[data-model=\"xtts-v2\"] .catalog-card__select') !== null");
    run_in(page,
           "document.querySelector('[data-model=\"xtts-v2\"] .catalog-card__select').click();");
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
