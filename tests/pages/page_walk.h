#pragma once

// The pages of the real program that the page checks walk: every section of the main window's
// views, its dialogs, the onboarding, the model hub and the overlay, each brought up by scripts
// run in the window's page.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wim_dax::test {

struct Size {
    int width;
    int height;
};
// The main window opens at 1200 by 1020.
inline constexpr Size kDefaultSize{1200, 1020};

// One page of a window: the scripts that bring it up once the window's page is open, run one
// after the other; each answers a number once its step is done.
struct Page {
    const char* name;
    std::vector<std::string> steps;
};

// A group of pages of one window.
struct Group {
    const char* name;
    std::string_view label;
    const char* path;
    bool onboarded;
    Size size;
    std::vector<Page> pages;
};

// A step that shows a section of a view of the main window.
std::string navigate(const std::string& view, const std::string& section);

// Clicks the first enabled button whose text starts with `text` once it is there (sections load
// their content after their header), then waits for `condition`.
std::string click_then(const std::string& text, const std::string& condition);

// The model hub's tabs, as their labels read.
inline constexpr std::array<const char*, 7> kModelHubTabs{
    "Speech (STT)",   "Speech Analysis", "Refine (LLM)", "Voices (TTS)",
    "Creative Audio", "Audio Cleanup",   "Screen OCR"};

// Clicks the first tab whose text holds `label` once it is there, then waits until it is selected.
std::string click_tab(const std::string& label);

// The texts the steps look for in the interface language: the leaf of its resource at a key,
// English where the resource (null for English) has none.
struct PageTexts {
    nlohmann::json resource;
    std::string operator()(const std::string& key, const std::string& english) const;
};

// Every page, grouped by window, with the steps' texts in the language of `texts`.
std::vector<Group> page_groups(const PageTexts& texts = {});

// Waits until the page has stopped changing its content for half a second (at most eight
// seconds), with its fonts loaded and no section still loading.
extern const char* const kSettle;

// A mode and a watched folder in `settings`, so that their cards and dialogs have something to
// show.
void with_content(nlohmann::json& settings, const std::string& folder);

}  // namespace wim_dax::test
