/*
 * Checks what is done to output text around its delivery: spoken submit commands are cut off the
 * end, a candidate text is compared with its reference, placeholders are put back, and a request
 * to read the text aloud is built. The text tests keep no state and walk through inputs with their
 * expected results. The readback test changes one settings object between requests, so the order
 * of its steps counts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "actions/output_guards.h"
#include "actions/readback.h"
#include "settings/field/tts_auto_readback_mode.h"
#include "settings/field/tts_default_voice_id.h"
#include "settings/field/tts_enabled.h"
#include "settings/field/tts_engine_preference.h"
#include "settings/field/tts_readback_text_mode.h"
#include "settings/settings_copy.h"

namespace wim_dax::actions {
namespace {

using settings::AutoSubmitKey;

TEST(OutputGuards, SubmitVoiceCommands) {
    struct Case {
        std::string input;
        std::string text;
        std::optional<AutoSubmitKey> key;
    };
    // In the rows without a key the text equals the input, spaces included. With a key, the
    // command goes together with a joining word and a comma or colon before it, while a full stop
    // stays. A command that is the whole input, as in the "Press enter." row, is left as text, and
    // so is one followed by a closing parenthesis. The character before it decides too: é makes
    // send part of a word, a hyphen does not.
    const Case cases[] = {
        {"Thanks, see you tomorrow. Send.", "Thanks, see you tomorrow.", AutoSubmitKey::Enter},
        {"Reply to Bob: and submit", "Reply to Bob", AutoSubmitKey::Enter},
        {"ok,send", "ok", AutoSubmitKey::Enter},
        {"Looks good, press Cmd Enter!", "Looks good", AutoSubmitKey::CmdEnter},
        {"Please send with Control Enter", "Please", AutoSubmitKey::CtrlEnter},
        {"Done send with ctrl enter", "Done", AutoSubmitKey::CtrlEnter},
        {"Done press control enter.", "Done", AutoSubmitKey::CtrlEnter},
        {"Done press ctrl enter", "Done", AutoSubmitKey::CtrlEnter},
        {"Done send with command enter", "Done", AutoSubmitKey::CmdEnter},
        {"Done send with cmd enter", "Done", AutoSubmitKey::CmdEnter},
        {"Done press command enter", "Done", AutoSubmitKey::CmdEnter},
        {"Done press enter", "Done", AutoSubmitKey::Enter},
        {"Done hit enter", "Done", AutoSubmitKey::Enter},
        {"Done send message", "Done", AutoSubmitKey::Enter},
        {"Done and send", "Done", AutoSubmitKey::Enter},
        {"Done (submit)", "Done (submit)", std::nullopt},
        {"Done [submit", "Done [", AutoSubmitKey::Enter},
        {"Done-send", "Done-", AutoSubmitKey::Enter},
        {"Press enter.", "Press enter.", std::nullopt},
        {"I'll resend", "I'll resend", std::nullopt},
        {"Hello (send)", "Hello (send)", std::nullopt},
        {"  nothing here  ", "  nothing here  ", std::nullopt},
        {"Grüße send", "Grüße", AutoSubmitKey::Enter},
        {"\u00E9send", "\u00E9send", std::nullopt},
    };
    for (const Case& c : cases) {
        const SubmitCommand found = detect_submit_voice_command(c.input);
        EXPECT_EQ(found.text, c.text) << c.input;
        EXPECT_EQ(found.key, c.key) << c.input;
    }
}

TEST(OutputGuards, LlmArtifacts) {
    EXPECT_TRUE(contains_llm_artifacts("Final text: Buy milk"));
    EXPECT_TRUE(contains_llm_artifacts("Here's the cleaned transcript Buy milk"));
    EXPECT_TRUE(contains_llm_artifacts("```\nBuy milk\n```"));
    EXPECT_TRUE(contains_llm_artifacts("system: be brief"));
    // The words "final text" occur here too, but inside a sentence and without the label's colon,
    // so they do not count.
    EXPECT_FALSE(contains_llm_artifacts("The final text is ready"));
    EXPECT_FALSE(contains_llm_artifacts("   "));
}

TEST(OutputGuards, SuspiciousOutput) {
    struct Case {
        const char* name;
        std::string candidate;
        std::string reference;
        bool suspicious;
    };
    // Outcomes hang on word counts. One word left of two, two of four and three of five are
    // flagged, while three words grown to four pass. Against the same six-word reference, 16
    // unrelated tokens are flagged and 15 are not. A candidate without words, empty or only
    // punctuation, is not flagged.
    const Case cases[] = {
        {"answer to a short request", "Sure, I'll call you now, what time works", "Call me", true},
        {"two words cut to one", "Call", "Call me", true},
        {"one word kept of two, same word", "me", "call me", true},
        {"equal text of five words", "one two three four five", "one two three four five", false},
        {"five words lost two", "one two three", "one two three four five", true},
        {"expansion of 16 unrelated tokens", "a b c d e f g h i j k l m n o p", "q r s t u v",
         true},
        {"15 unrelated tokens stay below the expansion rule", "a b c d e f g h i j k l m n o",
         "q r s t u v", false},
        {"four words lost two", "one two", "one two three four", true},
        {"three words, one extra", "one two three four", "one two three", false},
        {"empty candidate", "", "anything", false},
        {"punctuation only", "!!!", "hello", false},
        {"apostrophes count as letters", "don't stop", "don't stop", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(looks_like_suspicious_output(c.candidate, c.reference), c.suspicious) << c.name;
    }
}

TEST(OutputGuards, SlotIntegrityAndRestore) {
    const SlotMap slots = {{"__WIM_DAX_LOCAL_SLOT_1__", "pasted"},
                           {"__WIM_DAX_LOCAL_SLOT_2__", "chosen"}};
    const std::string intact = "A __WIM_DAX_LOCAL_SLOT_1__ and __WIM_DAX_LOCAL_SLOT_2__.";
    // Each placeholder has to occur exactly once: the calls below reject a text that lacks the
    // second slot and one that holds it twice, since restoring would then lose or repeat content.
    // With no slots there is nothing to miss, so the text passes.
    EXPECT_TRUE(all_slots_intact(slots, intact));
    EXPECT_FALSE(all_slots_intact(slots, "A __WIM_DAX_LOCAL_SLOT_1__."));
    EXPECT_FALSE(all_slots_intact(slots, intact + " __WIM_DAX_LOCAL_SLOT_2__"));
    EXPECT_TRUE(all_slots_intact({}, "anything"));
    EXPECT_EQ(restore_slots(slots, intact), "A pasted and chosen.");
}

TEST(OutputGuards, ReadbackLocale) {
    using settings::TranslationOutputMode;
    using settings::TtsReadbackTextMode;
    // Both names are optionals, and the padding of en shows that a locale is trimmed before it is
    // returned.
    const std::optional<std::string> de = "de", en = " en ";
    EXPECT_EQ(choose_readback_locale(TtsReadbackTextMode::FinalOutput,
                                     TranslationOutputMode::Bilingual, false, de, en),
              "en");
    // Same arguments as above except for the flag, which turns the choice from the second locale
    // to the first.
    EXPECT_EQ(choose_readback_locale(TtsReadbackTextMode::FinalOutput,
                                     TranslationOutputMode::Bilingual, true, de, en),
              "de");
    EXPECT_EQ(choose_readback_locale(TtsReadbackTextMode::FinalOutput,
                                     TranslationOutputMode::Translated, false, std::nullopt, en),
              "en");
    EXPECT_EQ(choose_readback_locale(TtsReadbackTextMode::TranslatedBlock,
                                     TranslationOutputMode::Source, true, de, std::nullopt),
              "de");
    // A locale of blanks counts as none, so with the other one missing the result is nullopt.
    EXPECT_EQ(choose_readback_locale(TtsReadbackTextMode::TranslatedBlock,
                                     TranslationOutputMode::Source, false, std::nullopt, "  "),
              std::nullopt);
}

TEST(OutputGuards, ReadbackRequest) {
    settings::SettingsCopy settings_copy;
    settings::AppSettings& settings = *settings_copy;
    settings::field::tts_enabled(settings) = true;
    settings::field::tts_auto_readback_mode(settings) =
        settings::TtsAutoReadbackMode::AfterPreviewConfirm;
    settings::field::tts_default_voice_id(settings) = "voice-1";
    settings::field::tts_engine_preference(settings) = settings::TtsEnginePreference::SherpaOnnx;

    // The mode waits for a confirmed preview, and none is reported here. The request still carries
    // text, trigger, locale and voice; engine and status keep their defaults, which the comparison
    // shows by leaving them out.
    const AutoReadbackRequest unconfirmed =
        build_auto_readback_request(settings, {.text = "Hello", .locale = "en"});
    EXPECT_EQ(unconfirmed, (AutoReadbackRequest{.text = "Hello",
                                                .trigger = "auto_readback_dictation",
                                                .locale = "en",
                                                .voice_id = "voice-1",
                                                .requested = false}));

    // Confirmation turns requested on, engine and status are filled, and both reach the history
    // fields unchanged.
    const AutoReadbackRequest confirmed =
        build_auto_readback_request(settings, {.preview_confirmed = true, .text = "Hello"});
    EXPECT_TRUE(confirmed.requested);
    EXPECT_EQ(confirmed.engine, "sherpa_onnx");
    EXPECT_EQ(confirmed.status, "pending");
    EXPECT_EQ(tts_history_fields(confirmed),
              (TtsHistoryFields{.tts_engine = "sherpa_onnx",
                                .tts_voice_id = "voice-1",
                                .tts_trigger = "auto_readback_dictation",
                                .tts_status = "pending",
                                .tts_requested = true}));

    // From here on the mode asks for no confirmation, so the refusal below comes from the
    // selection.
    settings::field::tts_auto_readback_mode(settings) = settings::TtsAutoReadbackMode::AfterOutput;
    settings::field::tts_readback_text_mode(settings) =
        settings::TtsReadbackTextMode::TranslatedBlock;
    // TranslatedBlock takes the translated text over the final one: Hello, not Hallo. Text and
    // trigger are set though nothing is requested.
    const AutoReadbackRequest selection = build_auto_readback_request(
        settings, {.selection = true, .text = "Hallo", .translated_text = "Hello"});
    EXPECT_FALSE(selection.requested);  // the scope is dictation only
    EXPECT_EQ(selection.trigger, "auto_readback_selection");
    EXPECT_EQ(selection.text, "Hello");

    EXPECT_FALSE(build_auto_readback_request(settings, {.text = "  "}).requested);
    settings::field::tts_enabled(settings) = false;
    EXPECT_FALSE(build_auto_readback_request(settings, {.text = "Hello"}).requested);
}

// Keeps just the latest call, so text and locale can be compared in one go.
class RememberedOutput : public LastOutputMemory {
public:
    void remember_last_output(std::string text, std::optional<std::string> locale) override {
        last = {std::move(text), std::move(locale)};
    }
    std::pair<std::string, std::optional<std::string>> last;
};

TEST(OutputGuards, RememberOutputForSpeech) {
    RememberedOutput speech;
    remember_output_for_speech(&speech, "Hello", "en");
    EXPECT_EQ(speech.last, (std::pair<std::string, std::optional<std::string>>{"Hello", "en"}));
    remember_output_for_speech(nullptr, "Hello", "en");  // no speech manager: nothing happens
}

}  // namespace
}  // namespace wim_dax::actions
