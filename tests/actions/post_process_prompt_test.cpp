/*
 * Checks the texts that instruct the clean-up model by calling the prompt builders directly,
 * without a dictation or a server. Whole prompts are compared with golden files, which catch any
 * changed byte, while the smaller tests pin single rules such as the mode word or dictionary
 * matching. The tests that need settings start from light_settings() and work on their own copy,
 * so they do not affect one another.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "actions/prompt.h"
#include "platform/text/utf8.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_mode.h"
#include "settings/settings_copy.h"
#include "support/build_paths.h"

namespace wim_dax::actions {
namespace {

using screen_context::ScreenContextSnapshot;
using settings::PostProcessCleanupLevel;

// Compares with tests/actions/golden/<name>; WIM_DAX_UPDATE_GOLDEN=1 rewrites the file instead.
void expect_golden(const std::string& name, const std::string& actual) {
    const std::filesystem::path path = std::filesystem::path(ACTIONS_GOLDEN_DIR) / name;
    // Just the presence of the variable counts, so a value of 0 rewrites the files too.
    if (std::getenv("WIM_DAX_UPDATE_GOLDEN") != nullptr) {
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before it is opened again below. The comparison then reads what was just written. Binary
        // mode keeps line endings as they are on each platform.
        std::ofstream(path, std::ios::binary) << actual;
    }
    std::ifstream file(path, std::ios::binary);
    // This returns from the helper alone, so the calling test still checks its remaining golden
    // files.
    ASSERT_TRUE(file) << "missing golden file " << path;
    std::stringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(actual, expected.str()) << name;
}

settings::SettingsCopy light_settings() {
    settings::SettingsCopy copy;
    settings::AppSettings& settings = *copy;
    // Light is paired with the Intent mode on purpose: the prompt must still say "Mode: literal",
    // which FixedBlocksAndModeWords checks.
    settings::field::post_process_cleanup_level(settings) = PostProcessCleanupLevel::Light;
    settings::field::post_process_mode(settings) =
        settings::PostProcessMode::Intent;  // the level decides
    return copy;
}

// A blank snippet lies between two with text, and the scores are not in order, so the golden file
// fixes how both are handled.
const ScreenContextSnapshot kScreen{
    .snippets = {{"Re: Q3 plan from Priya", 0.9f}, {"  ", 0.5f}, {"Project Nightingale", 0.8f}}};

TEST(PostProcessPrompt, GoldenPrompts) {
    const auto settings_copy = light_settings();
    const settings::AppSettings& settings = *settings_copy;
    const std::string transcript = "um send the JSON file to priya";

    expect_golden(
        "no_screen.system.txt",
        build_post_process_system_prompt(PostProcessCleanupLevel::Light, std::nullopt, false, 1));
    expect_golden("no_screen.user.txt",
                  build_post_process_user_message(
                      settings, {.transcript = transcript, .rewrite_strength = 1}));

    expect_golden("screen.system.txt", build_post_process_system_prompt(
                                           PostProcessCleanupLevel::Medium, std::nullopt, true, 2));
    // The system prompt above takes its level as an argument, whereas the user message reads it
    // from the settings. This message is therefore still built at the light level.
    expect_golden("screen.user.txt",
                  build_post_process_user_message(settings, {.transcript = transcript,
                                                             .rewrite_strength = 0,
                                                             .low_boundary_confidence = true,
                                                             .screen_context = &kScreen,
                                                             .non_local_provider = true}));

    const ToneContext tone{"com.example.Mail", "Mailbox", "formal", "Write formally."};
    expect_golden("tone.system.txt",
                  build_post_process_system_prompt(PostProcessCleanupLevel::High, tone, false, 2));
    // A name made of spaces counts as missing, and the guidance line falls back to the identifier
    // "com.example.Mail".
    ToneContext unnamed = tone;
    unnamed.localized_name = "  ";
    EXPECT_NE(build_post_process_system_prompt(PostProcessCleanupLevel::High, unnamed, false, 2)
                  .find("\n- com.example.Mail (tone: formal): Write formally."),
              std::string::npos);

    expect_golden("paraphrasing.system.txt",
                  build_model_system_prompt("Nemotron-Mini:latest", PostProcessCleanupLevel::Light,
                                            std::nullopt, false, 1));
    expect_golden("paraphrasing.user.txt",
                  build_model_user_message("Nemotron-Mini:latest", settings,
                                           {.transcript = transcript, .rewrite_strength = 1}));

    // Works on a copy, so the entries added below do not reach `settings`.
    settings::SettingsCopy dictionary_copy(settings);
    settings::AppSettings& dictionary = *dictionary_copy;
    for (int i = 0; i < 10; ++i) {
        settings::field::personal_dictionary(dictionary)
            .push_back({.spoken = "term" + std::to_string(i),
                        .written = "Term" + std::to_string(i),
                        .exact_only = i % 2 == 1});
    }
    // Put in front of the ten entries that do occur in the transcript, so a change in how
    // irrelevant entries are filtered or counted shows in the golden file.
    settings::field::personal_dictionary(dictionary)
        .insert(settings::field::personal_dictionary(dictionary).begin(),
                {.spoken = "unused", .written = "Unused"});
    expect_golden("dictionary.user.txt",
                  build_post_process_user_message(
                      dictionary,
                      {.transcript = "term0 term1 term2 term3 term4 term5 term6 term7 term8 term9",
                       .rewrite_strength = 1}));
}

TEST(PostProcessPrompt, PlainModelsGetNoGuardrail) {
    const auto settings_copy = light_settings();
    const settings::AppSettings& settings = *settings_copy;
    // For a model that is not known to paraphrase, the model-specific builders must return exactly
    // what the general ones do.
    EXPECT_EQ(
        build_model_system_prompt("llama3.2", PostProcessCleanupLevel::Light, std::nullopt, false,
                                  1),
        build_post_process_system_prompt(PostProcessCleanupLevel::Light, std::nullopt, false, 1));
    EXPECT_EQ(build_model_user_message("llama3.2", settings, {.transcript = "hi"}),
              build_post_process_user_message(settings, {.transcript = "hi"}));
    // Names match despite capitals, outer spaces, a vendor prefix, underscores or a tag. "phi4"
    // without "mini" is not enough.
    for (const char* model : {"phi4-mini", " Microsoft_Phi-4-Mini:latest ", "nemotron:latest"}) {
        EXPECT_TRUE(is_paraphrasing_model(model)) << model;
    }
    EXPECT_FALSE(is_paraphrasing_model("phi4"));
}

TEST(PostProcessPrompt, FixedBlocksAndModeWords) {
    // The lengths are fixed in characters, not bytes, so an accidental edit of these texts that
    // changes their length fails here.
    EXPECT_EQ(text::char_count(kScreenContextSafetyBlock), 652u);
    EXPECT_EQ(text::char_count(kParaphrasingGuardrail), 408u);
    EXPECT_EQ(text::char_count(kParaphrasingReminder), 136u);

    auto settings_copy = light_settings();
    settings::AppSettings& settings = *settings_copy;
    EXPECT_NE(
        build_post_process_user_message(settings, {.transcript = "x"}).find("\nMode: literal\n"),
        std::string::npos);
    // The reverse of the case above: Medium yields "intent" although the stored mode is Literal,
    // so the level alone decides in both directions.
    settings::field::post_process_cleanup_level(settings) = PostProcessCleanupLevel::Medium;
    settings::field::post_process_mode(settings) = settings::PostProcessMode::Literal;
    EXPECT_NE(
        build_post_process_user_message(settings, {.transcript = "x"}).find("\nMode: intent\n"),
        std::string::npos);

    const std::string without =
        build_post_process_system_prompt(PostProcessCleanupLevel::Light, std::nullopt, false, 0);
    // With no tone and no screen text, the guidance heading follows the base text after a single
    // empty line; optional blocks that are left out must not leave a gap.
    EXPECT_NE(without.find("no commentary.\n\nActive app guidance:\n"), std::string::npos);
}

TEST(PostProcessPrompt, DictionaryRelevanceAndScreenText) {
    auto settings_copy = light_settings();
    settings::AppSettings& settings = *settings_copy;
    settings::field::personal_dictionary(settings) = {{.spoken = "ai", .written = "AI"}};
    // Matching ignores case and is not disturbed by the double space, so "AI" in the transcript
    // finds the entry "ai".
    EXPECT_NE(build_post_process_user_message(settings, {.transcript = "please Ask  AI"})
                  .find("- ai => AI\n"),
              std::string::npos);
    // "said" contains the letters "ai", but an entry has to match a whole word, so the list is
    // reported as empty.
    EXPECT_NE(build_post_process_user_message(settings, {.transcript = "she said so"})
                  .find("Relevant dictionary entries:\n- (none)"),
              std::string::npos);

    // A snapshot with nothing but whitespace must give the same message as no snapshot at all.
    const ScreenContextSnapshot blank{.snippets = {{" \n ", 1.0f}}};
    EXPECT_EQ(
        build_post_process_user_message(settings, {.transcript = "x", .screen_context = &blank}),
        build_post_process_user_message(settings, {.transcript = "x"}));
}

TEST(PostProcessPrompt, CustomInstructions) {
    // A closing "Transcript:" heading is cut off together with its placeholder, whatever its case
    // and trailing space.
    EXPECT_EQ(normalize_custom_instructions("Fix grammar.\n\nTranscript:\n${output}"),
              "Fix grammar.");
    EXPECT_EQ(normalize_custom_instructions("  A\nTRANSCRIPT:  \n\n"), "A");
    // Here the heading is followed by real instructions, so it stays. The placeholder alone is
    // removed, which leaves the two spaces that stood around it.
    EXPECT_EQ(normalize_custom_instructions("Transcript:\nKeep ${output} short"),
              "Transcript:\nKeep  short");
    EXPECT_EQ(normalize_custom_instructions("${output}"), "");

    // Line breaks and repeated spaces do not hide a copy, but the opening sentences alone, as in
    // the next check, are not enough to count as one.
    EXPECT_TRUE(is_builtin_prompt_copy(
        "You are a local dictation post-processor.\nReturn only the final text. Apply personal "
        "dictionary   spellings exactly when they appear."));
    EXPECT_FALSE(
        is_builtin_prompt_copy("You are a local dictation post-processor. Return only "
                               "the final text."));

    EXPECT_EQ(estimate_prompt_tokens(""), 0u);
    EXPECT_EQ(estimate_prompt_tokens("abcde"), 2u);
    // Three of these letters take 6 bytes, more than the 5 of "abcde" that already make 2 tokens,
    // so a byte count could not give 1.
    EXPECT_EQ(estimate_prompt_tokens("ééé"), 1u);  // characters, not bytes
}

}  // namespace
}  // namespace wim_dax::actions
