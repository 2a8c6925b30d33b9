// The text passes of one 300-word dictation: phrase-key expansion over 200 keys, the spoken
// editing cues and filler removal together; and custom-word correction over 100 entries.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text_rules/custom_words.h"
#include "text_rules/filler_words.h"
#include "text_rules/snippet_expansion.h"
#include "text_rules/spoken_edits.h"

namespace wim_dax::text_rules {
namespace {

// Made-up words built from syllables, so that the custom words are all distinct.
std::string made_up_word(std::size_t n) {
    static const char* const kSyllables[] = {"ka",  "lo",   "mir", "ten", "vos",
                                             "dra", "quel", "pin", "sor", "vex"};
    // The decimal digits of n pick the syllables, lowest digit first, with the hundreds digit
    // shifted by 3. So 12 gives "mir" + "lo" + "ten". Words repeat from n = 1000 on; the callers
    // here stay at 203 or below.
    return std::string(kSyllables[n % 10]) + kSyllables[(n / 10) % 10] +
           kSyllables[(n / 100 + 3) % 10];
}

std::string dictation() {
    static const char* const kSentence[] = {
        "So",   "um",       "I",      "think", "we",     "should", "move",   "the",   "meeting",
        "to",   "Tuesday,", "uh,",    "and",   "send",   "the",    "report", "to",    "my",
        "team", "lead",     "before", "noon.", "Please", "add",    "my",     "email", "signature."};
    std::string text;
    std::size_t words = 0;
    // The sentence has 27 words, so 300 words are eleven full passes and the first three words of
    // a twelfth. The inner break leaves only the for loop; the while condition then ends the text.
    while (words < 300) {
        for (const char* word : kSentence) {
            if (words == 300) {
                break;
            }
            text += word;
            text += ' ';
            ++words;
        }
        // 135 is five full passes of 27 words, so this is true once, between two sentences. A
        // sentence of another length could step over 135 and leave the text without its editing
        // cue. The six added words are not counted in `words`.
        if (words == 135) {
            text += "Call Anna scratch that email Anna. ";
        }
    }
    return text;
}

std::vector<settings::Snippet> phrase_keys() {
    std::vector<settings::Snippet> snippets;
    // 197 generated keys and the three below make 200. The generated phrases do not occur in the
    // dictation, while the last three are taken from its sentence, so the pass meets both misses
    // and matches.
    for (std::size_t i = 0; i < 197; ++i) {
        snippets.push_back({"k" + std::to_string(i), made_up_word(i) + " " + made_up_word(i + 7),
                            "Expansion number " + std::to_string(i), true});
    }
    snippets.push_back({"sig", "email signature", "Kind regards, {{date}}", true});
    snippets.push_back({"lead", "team lead", "Maria", true});
    snippets.push_back({"noon", "before noon", "by 12:00", true});
    return snippets;
}

void BM_ExpansionCuesAndFillers(benchmark::State& state) {
    const std::string text = dictation();
    const std::vector<settings::Snippet> snippets = phrase_keys();
    const SnippetExpansionContext context{.locale = "en", .protect_values = true};
    std::size_t length = 0;
    for (auto _ : state) {
        // The passes are chained: each takes the text the one before it returned, so a change in
        // an early pass also alters the work of the later ones.
        const std::string cleaned = remove_filler_words(text, "en", std::nullopt);
        const SpokenEditOutcome edited = apply_spoken_edits(cleaned, {});
        // std::get throws if the outcome holds another alternative, so this relies on the "scratch
        // that" sentence in the dictation producing an edit. The reference points into `edited`,
        // which lives until the end of the iteration.
        const std::string& after_edits = std::get<SpokenEditEdited>(edited).text;
        const SnippetExpansion expanded = expand_snippets(after_edits, snippets, context);
        length = expanded.text.size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["output_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_ExpansionCuesAndFillers)->Unit(benchmark::kMicrosecond);

void BM_CustomWords(benchmark::State& state) {
    std::vector<std::string> custom_words;
    // 97 made-up words plus three real names make 100 entries. Indices below 100 share the third
    // syllable "ten" and differ in the first two. No entry stands in the dictation verbatim.
    for (std::size_t i = 0; i < 97; ++i) {
        custom_words.push_back(made_up_word(i));
    }
    custom_words.insert(custom_words.end(), {"Kubernetes", "PostgreSQL", "Anna-Lena"});
    const std::string text = dictation();
    std::size_t length = 0;
    for (auto _ : state) {
        length = apply_custom_words(text, custom_words, 0.22).size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["output_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_CustomWords)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wim_dax::text_rules
