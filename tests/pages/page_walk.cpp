/*
 * Builds the list of pages to walk, each as a name and the scripts that bring it up, grouped by
 * the window that hosts them. Nothing runs here: the functions only compose script text, mostly an
 * action followed by a wait from `wait_script`, and the caller runs the steps in order. A step
 * that fails answers a string such as 'no button' or 'timeout' instead of a number. Labels pass
 * through `PageTexts`, so the same walk works in another interface language.
 */
#include "pages/page_walk.h"

#include <algorithm>
#include <initializer_list>

#include "pages/page_steps.h"
#include "ui/window_labels.h"

namespace wim_dax::test {

using nlohmann::json;

// The quiet time counts from the start of the watch, so even a still page takes half a second.
// Changes of attributes alone don't reset it, as the observer watches only nodes and text. The
// wait for fonts comes before the clock starts and lies outside the eight seconds. The two
// animation frames at the end let the last change be rendered. It declares `start` at its top
// level, so it can't share a scope with a script from `wait_script`.
const char* const kSettle = R"js(
await document.fonts.ready;
const loading = () => document.querySelector(".section-loading, .page-loading, .page-loading__spinner");
const start = performance.now();
let last = performance.now();
const seen = new MutationObserver(() => { last = performance.now(); });
seen.observe(document.body, { childList: true, subtree: true, characterData: true });
while (performance.now() - start < 8000 && (loading() || performance.now() - last < 500)) {
  await new Promise((r) => setTimeout(r, 50));
}
seen.disconnect();
await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
)js";

// The event is sent once, and only the wait repeats. Both names go into quoted script text
// unescaped, so they must be plain identifiers without quotes. A section already in the page
// satisfies the wait at once.
std::string navigate(const std::string& view, const std::string& section) {
    return "window.dispatchEvent(new CustomEvent('wim-dax:navigate', { detail: { view: '" + view +
           "', section: '" + section + "' } }));" +
           wait_script("document.querySelector('[data-section=\"" + section + "\"]')", 10000);
}

// Looks for the button up to 500 times, 20 ms apart, so about 10 s, then waits up to 15 s for the
// condition. The sum of 25 s stays below the 30 s after which the driver ends a script; longer
// waits here would have to keep to that. The button is looked up afresh for the click, so an
// element replaced by a new render isn't used.
std::string click_then(const std::string& text, const std::string& condition) {
    return "const find = () => [...document.querySelectorAll('button')].find((b) => "
           "b.textContent.trim().startsWith(" +
           json(text).dump() +
           ") && !b.disabled);"
           "for (let i = 0; i < 500 && !find(); i++) await new Promise((r) => setTimeout(r, 20));"
           "if (!find()) return 'no button'; find().click();" +
           wait_script(condition, 15000);
}

std::string click_tab(const std::string& label) {
    const auto tab =
        "[...document.querySelectorAll('[role=tab]')].find((t) => "
        "t.textContent.includes(" +
        json(label).dump() + "))";
    // The wait looks the tab up again through `find`, so it reads the selected state of the
    // element now in the page and not of one that the click may have replaced.
    return "const find = () => " + tab +
           ";"
           "for (let i = 0; i < 500 && !find(); i++) await new Promise((r) => setTimeout(r, 20));"
           "if (!find()) return 'no tab'; find().click();" +
           wait_script("find().getAttribute('aria-selected') === 'true'", 10000);
}

namespace {

constexpr const char* kDialogShown = "document.querySelector('[role=dialog]')";

// The id serves both as the page's name and as the data-section value to wait for. `Page` keeps
// the bare pointer, so names have to outlive the list, as string literals do.
Page section(const char* view, const char* id) {
    return {id, {navigate(view, id)}};
}

// Waits for any element with the dialog role, not for a particular one, so a dialog left open by
// an earlier page would satisfy it too early.
Page dialog(const char* name, const char* view, const char* id, const std::string& button) {
    return {name, {navigate(view, id), click_then(button, kDialogShown)}};
}

// Dumped into the script of the preview dialog's step as the event's payload.
const json kPreviewRequest = {{"request_id", "preview-1"},
                              {"source_text", "um so the meeting is moved to friday"},
                              {"preview_text", "The meeting is moved to Friday."},
                              {"translated_text", nullptr},
                              {"destination_label", nullptr},
                              {"origin", nullptr}};

// The sections of one view of the main window.
Group view(const char* name, std::initializer_list<const char*> ids) {
    std::vector<Page> pages;
    for (const auto* id : ids) {
        pages.push_back(section(name, id));
    }
    return {name, ui::kMainWindowLabel, "/", true, kDefaultSize, std::move(pages)};
}

}  // namespace

// Turns a dotted key into a JSON pointer: "refine.writeRules.newRule" becomes
// "/refine/writeRules/newRule". A key that leads to an object instead of a string falls back to
// English too, as does a null resource.
std::string PageTexts::operator()(const std::string& key, const std::string& english) const {
    std::string pointer = "/" + key;
    std::replace(pointer.begin(), pointer.end(), '.', '/');
    const auto at = json::json_pointer(pointer);
    return resource.is_object() && resource.contains(at) && resource[at].is_string()
               ? resource[at].get<std::string>()
               : english;
}

std::vector<Group> page_groups(const PageTexts& texts) {
    const auto main = ui::kMainWindowLabel;
    // Order matters within the onboarding group: its second page only clicks the button of the
    // welcome screen, so it needs the window as the first page left it. The preview dialog and the
    // overlay call `__emit`, and the former also sets a member of `window.__fake`, so the page
    // must have both defined before those steps run.
    return {
        view("dictate", {"history", "corrections", "file-transcription", "meetings", "reader",
                         "enhance-audio"}),
        view("refine", {"write-profiles", "phrase-keys", "translation"}),
        view("listen", {"story-studio", "voice-design", "voice-cloning", "voice-changer",
                        "story-audio-history"}),
        view("settings",
             {"general", "shortcuts", "recording-devices", "output-paste", "corrections-settings",
              "ai-setup", "model-testing", "screen-context", "privacy", "legal-model-terms",
              "automation-agents", "diagnostics", "about"}),
        {"dialogs",
         main,
         "/",
         true,
         kDefaultSize,
         {dialog("new-mode-dialog", "refine", "write-profiles",
                 texts("refine.writeRules.newRule", "New mode")),
          dialog("mode-preview-dialog", "refine", "write-profiles",
                 texts("refine.writeRules.row.tryMode", "Preview mode")),
          dialog("add-phrase-key-dialog", "refine", "phrase-keys",
                 texts("settings.snippets.list.add", "Add phrase key")),
          {"watch-folders",
           {navigate("dictate", "file-transcription"),
            click_then(texts("dictate.files.folders", "Folders"),
                       "document.querySelector('.watch-folder')")}},
          {"preview-dialog",
           {navigate("dictate", "history"),
            // The dialog closes on an accepted answer; the program knows no such request.
            "window.__fake.resolve_post_process_preview = async () => ({ status: 'ok', data: null "
            "});"
            "__emit('post-process-preview-request', " +
                kPreviewRequest.dump() + ");" + wait_script(kDialogShown, 10000)}},
          {"command-menu",
           {"window.dispatchEvent(new KeyboardEvent('keydown', {key: 'k', ctrlKey: true}));" +
            wait_script(kDialogShown, 10000)}}}},
        {"onboarding",
         main,
         "/",
         false,
         kDefaultSize,
         {{"onboarding-welcome",
           {wait_script(
               "document.body.textContent.includes(" +
                   json(texts("onboarding.welcome.trust.local", "Local by default")).dump() + ")",
               10000)}},
          {"onboarding-appearance",
           {click_then(texts("onboarding.welcome.cta", "Get started"),
                       "document.querySelector('.onboarding-swatch')")}}}},
        {"model-hub",
         ui::kModelHubWindowLabel,
         "/src/detail/index.html?section=model-hub",
         true,
         {1000, 900},
         {{"model-hub", {wait_script("document.querySelector('[role=tablist]')", 10000)}}}},
        {"overlay",
         ui::kOverlayWindowLabel,
         "/src/overlay/index.html",
         true,
         {234, 44},
         {{"overlay",
           {"__emit('show-overlay', {state: 'recording', style: 'detailed', mode: 'dictate'});" +
            wait_script("document.querySelector('.recording-overlay')?.dataset.visible === 'true'",
                        10000)}}}},
    };
}

// Replaces both lists outright and leaves the other settings alone.
void with_content(json& settings, const std::string& folder) {
    // Lists are spelled out with json::array because the library reads braces that hold only pairs
    // led by a string as an object.
    settings["write_rules"] = json::array(
        {{{"id", "chat"},
          {"name", "Chat"},
          {"enabled", true},
          {"priority", 0},
          {"matchers",
           {{"bundle_ids", json::array({"org.example.Chat"})}, {"url_patterns", json::array()}}},
          {"overrides", {{"tone_id", "casual"}}}}});
    // Gives the file-transcription section a folder; the watch-folders step waits for a
    // `.watch-folder` element.
    settings["watch_folders"] = json::array({{{"id", "inbox"}, {"path", folder}}});
}

}  // namespace wim_dax::test
