// The shaping and guard chain of one 300-word dictation: the personal dictionary over 500
// entries, a full list of 40 hint terms, the screen phrases, the route, the sanitiser and the
// output guards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "actions/dictation_context.h"
#include "actions/output_guards.h"
#include "actions/route.h"
#include "actions/sanitize.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/settings_copy.h"
#include "text_rules/personal_dictionary.h"

namespace wim_dax::actions {
namespace {

// A distinct made-up word per number: its base-26 digits as letters after "zu".
std::string made_up_word(std::size_t n) {
    std::string word = "zu";
    // The body runs before the test, so 0 still gets a letter and gives "zua". Digits come lowest
    // first: 26 gives "zuab" and 27 gives "zubb".
    do {
        word += static_cast<char>('a' + n % 26);
        n /= 26;
    } while (n > 0);
    return word;
}

// Entries depend on the index alone, so each run scans the same list. Entry 0 turns "zua zuh" into
// "Kaa", with priority 0 and case sensitivity on.
std::vector<settings::DictionaryEntry> dictionary() {
    std::vector<settings::DictionaryEntry> entries;
    for (std::size_t i = 0; i < 500; ++i) {
        std::string spoken = made_up_word(i);
        // Every fifth entry is a two-word phrase, 100 in all, so the pass does not look for single
        // words alone; entry 5 is spoken "zuf zum".
        if (i % 5 == 0) {
            spoken += " " + made_up_word(i + 7);
        }
        // The first 40 written forms are short enough for all of them to become hint terms.
        std::string written = i < 40 ? std::string{'K', static_cast<char>('a' + i / 26),
                                                   static_cast<char>('a' + i % 26)}
                                     : "W" + made_up_word(i);
        entries.push_back({.spoken = spoken,
                           .written = std::move(written),
                           .priority = static_cast<std::uint8_t>(i % 3),
                           .case_sensitive = i % 4 == 0});
    }
    return entries;
}

std::string dictation() {
    static const char* const kSentence[] = {
        "So",   "um",       "I",      "think", "we",     "should", "move",    "the",   "meeting",
        "to",   "Tuesday,", "uh,",    "and",   "send",   "the",    "report",  "to",    "my",
        "team", "lead",     "before", "noon.", "Please", "add",    "kalomir", "jason", "file."};
    std::string text;
    // The sentence has 27 words, so 300 words are eleven rounds and three more: the text stops at
    // "So um I " with a trailing space.
    for (std::size_t words = 0; words < 300; ++words) {
        text += kSentence[words % std::size(kSentence)];
        text += ' ';
    }
    return text;
}

void BM_ShapingAndGuards(benchmark::State& state) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::personal_dictionary(settings) = dictionary();
    settings::field::post_process_cleanup_level(settings) =
        settings::PostProcessCleanupLevel::Medium;
    const std::string text = dictation();
    const ActiveAppContext app{"com.example.Mail", "Mailbox"};
    // The capture is stamped once with the wall clock, in milliseconds since the epoch, so it
    // grows older while the loop runs.
    const screen_context::ScreenContextSnapshot capture{
        .snippets = {{"Project Nightingale, Q3 plan, Orbitel Invoice 2291", 0.9f},
                     {"Priya Raman | Tuesday meeting | src/main.cpp", 0.8f}},
        .active_app = app,
        .captured_at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count()};
    // No model is called: the reply is fixed, with a lead-in line, the unshaped dictation and
    // "Send." after its trailing space.
    const std::string answer = "Here is the cleaned transcript:\n" + text + "Send.";
    for (auto _ : state) {
        const auto hints = gather_recognition_hints(settings, capture, app,
                                                    settings::field::personal_dictionary(settings));
        // Not const, because its hits are moved into the sanitiser's input below. Each iteration
        // builds a new one, so the move takes nothing from the next.
        text_rules::DictionaryPass shaped = text_rules::apply_personal_dictionary(
            text, settings::field::personal_dictionary(settings));
        const ScreenPhraseCorrection phrases = correct_screen_phrases(shaped.text, capture);
        const PostProcessRoute route = choose_post_process_route(phrases.text);
        const std::optional<std::string> cleaned = clean_llm_output(answer);
        const PostProcessResult result =
            sanitize_llm_output(settings, {.raw_text = text,
                                           .normalized_text = phrases.text,
                                           .candidate = cleaned.value_or(""),
                                           .dictionary_hits = std::move(shaped.hits)});
        const SubmitCommand submit = detect_submit_voice_command(result.final_text);
        // The guards read the text that the submit detection returns, and the second one runs, and
        // is timed, only when the first finds nothing.
        const bool blocked = contains_llm_artifacts(submit.text) ||
                             looks_like_suspicious_output(submit.text, phrases.text);
        benchmark::DoNotOptimize(hints);
        benchmark::DoNotOptimize(route);
        benchmark::DoNotOptimize(blocked);
        // A shorter list would time less work than intended, so the run is reported as an error.
        // SkipWithError does not leave a range-for loop by itself, hence the break.
        if (!hints || hints->size() != 40) {
            state.SkipWithError("the hint list is not full");
            break;
        }
    }
}
BENCHMARK(BM_ShapingAndGuards)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wim_dax::actions
