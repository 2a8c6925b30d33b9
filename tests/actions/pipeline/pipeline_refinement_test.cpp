// Refinement by a language model, its preview, translation joined with refinement, and the
// selection rewrite, each through a whole run against a fake OpenAI-compatible service.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/llm_providers.h"
#include "actions/pipeline/pipeline_fixture.h"
#include "actions/pipeline/refining_service.h"
#include "actions/selection/selection_fixture.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/field/show_preview_before_paste.h"
#include "settings/field/translation_bilingual_layout.h"
#include "settings/field/translation_destination_mode.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/translation_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"
#include "support/log_capture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using namespace std::chrono_literals;
using dictation::Dictate;
using dictation::RewriteSelection;

// Short enough to refine only for its filler word.
constexpr const char* kSpoken = "um send the jason file to my friend";
// The transcript after the dictionary and before the model: only "jason" has changed, and the
// filler is still there. Tests use it to tell the two steps apart.
constexpr const char* kShaped = "um send the JSON file to my friend";
constexpr const char* kRefined = "Send the JSON file to my friend.";
// One word more than the refined text, so a paste of the user's edit cannot be mistaken for a
// paste of the model's answer.
constexpr const char* kEdited = "Send the JSON file to my best friend.";

// A refining run whose dictionary writes «jason» as «JSON».
struct RefinedDictation {
    // Leaves the run ready to start: provider chosen, dictionary set, words scripted. A test adds
    // its own settings and then calls dictate.
    RefinedDictation() {
        service.choose(h, service.local_url());
        h.change([](settings::AppSettings& s) {
            settings::field::personal_dictionary(s) = {{.spoken = "jason", .written = "JSON"}};
        });
        h.say(kSpoken);
    }
    // Must stay ahead of the service, whose initialiser takes the harness by name.
    PipelineHarness h;
    RefiningService service{h, kRefined};
};

// Takes the last message of the request. Malformed JSON, a missing key or content that is not a
// string throws, which fails the test instead of comparing an empty text.
std::string user_message(const wim_dax::test::ReceivedRequest& chat) {
    return nlohmann::json::parse(chat.body).at("messages").back().at("content");
}

// Takes the first message, the counterpart to the user message at the end of the list.
std::string system_message(const wim_dax::test::ReceivedRequest& chat) {
    return nlohmann::json::parse(chat.body).at("messages").front().at("content");
}

// Fixes the order of the steps: the dictionary runs first, so the model is sent "JSON" and not
// "jason". History keeps the stages apart, with the raw transcript, the refined text, the prompt
// used and the pasted text each in its own field.
TEST(DictationPipeline, RefinementFollowsTheDictionaryAndItsTextIsPasted) {
    RefinedDictation run;
    auto& h = run.h;
    h.dictate(Dictate{.post_process = true});

    const auto chats = run.service.chats();
    ASSERT_EQ(chats.size(), 1u);
    const std::string sent = user_message(chats[0]);
    EXPECT_NE(sent.find(kShaped), std::string::npos) << sent;
    // The raw transcript must not travel along beside the corrected one.
    EXPECT_EQ(sent.find(kSpoken), std::string::npos) << sent;

    EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kRefined}));
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, kSpoken);
    EXPECT_EQ(rows[0].post_processed_text, kRefined);
    // The stored prompt is compared with the system message actually received by the service, not
    // with a copy of its wording.
    EXPECT_EQ(rows[0].post_process_prompt, system_message(chats[0]));
    EXPECT_EQ(rows[0].pasted_text, kRefined);
    // The coordinator must hear of the end exactly once.
    EXPECT_EQ(h.coordinator->finished, 1);
}

// The model is configured and would answer, yet an action that does not ask for refinement sends
// no request. The dictionary still applies, so "jason" becomes "JSON" while "um" stays.
TEST(DictationPipeline, PlainDictationIsNotRefined) {
    RefinedDictation run;
    auto& h = run.h;
    h.dictate(Dictate{.post_process = false});
    EXPECT_TRUE(run.service.chats().empty());
    EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kShaped}));
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    // The dictionary changed the text, so the changed text is kept; no model ran.
    EXPECT_EQ(rows[0].post_processed_text, kShaped);
    EXPECT_EQ(rows[0].post_process_prompt, std::nullopt);
}

TEST(DictationPipeline, PreviewRequestCarriesTheRefinedText) {
    RefinedDictation run;
    auto& h = run.h;
    h.change(
        [](settings::AppSettings& s) { settings::field::show_preview_before_paste(s) = true; });
    // The answering thread starts before the dictation, because the run waits inside dictate until
    // the preview is resolved or its time limit passes.
    auto user = answer_preview(h, true);
    h.dictate(Dictate{.post_process = true});
    user.join();

    const auto previews = h.payloads("post-process-preview-request");
    ASSERT_EQ(previews.size(), 1u);
    // Compared as a whole object, so an added or missing field fails too. The source is the text
    // after the dictionary, which is what the model received, and the two translation fields are
    // null because nothing was translated.
    EXPECT_EQ(previews[0], (nlohmann::json{{"request_id", "preview-0"},
                                           {"source_text", kShaped},
                                           {"preview_text", kRefined},
                                           {"translated_text", nullptr},
                                           {"destination_label", nullptr},
                                           {"origin", "post_process"}}));
    // The main window is shown for the preview.
    EXPECT_FALSE(h.d.windows->calls("show_main_window").empty());
}

// Only an acceptance pastes: the edit if one came with it, otherwise the refined text. Refusing,
// closing the window and running out of time all leave the application untouched, but just the
// last two log a warning.
TEST(DictationPipeline, PreviewAnswerDecidesThePaste) {
    enum class Answer { AcceptEdited, Accept, Refuse, Close, NoAnswer };
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> pasted;
        // Null where no warning is expected; the log is then not examined.
        const char* warning;
    };
    const Case cases[] = {
        {"an edited acceptance pastes the edit", Answer::AcceptEdited, kEdited, nullptr},
        {"an acceptance without text pastes the refined text", Answer::Accept, kRefined, nullptr},
        {"a refusal pastes nothing", Answer::Refuse, std::nullopt, nullptr},
        {"a closed window pastes nothing", Answer::Close, std::nullopt,
         "Preview request 'preview-0' closed before resolution"},
        {"the time limit pastes nothing", Answer::NoAnswer, std::nullopt,
         "Preview request 'preview-0' timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefinedDictation run;
        auto& h = run.h;
        h.change(
            [](settings::AppSettings& s) { settings::field::show_preview_before_paste(s) = true; });
        // With nobody answering, a short limit lets the case end quickly. The other cases get five
        // seconds, so a slow helper thread does not turn an answer into a timeout.
        h.preview_limit = c.answer == Answer::NoAnswer ? 100ms : 5s;
        wim_dax::test::LogCapture logs;
        // Stays without a thread in the unanswered case, hence the joinable test before join,
        // which would throw on an empty thread.
        std::jthread user;
        if (c.answer == Answer::AcceptEdited)
            user = answer_preview(h, true, kEdited);
        else if (c.answer == Answer::Accept)
            user = answer_preview(h, true);
        else if (c.answer == Answer::Refuse)
            user = answer_preview(h, false);
        else if (c.answer == Answer::Close)
            user = discard_preview(h);
        h.dictate(Dictate{.post_process = true});
        if (user.joinable())
            user.join();

        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].pasted_text, c.pasted);
        // The prompt is kept whatever the user answers, since the model did run.
        EXPECT_EQ(rows[0].post_process_prompt, system_message(run.service.chats().at(0)));
        if (c.pasted) {
            EXPECT_EQ(h.keys(), (std::vector<std::string>{"type " + *c.pasted}));
            // After an edit the stored result is the edited text, not what the model returned.
            EXPECT_EQ(rows[0].post_processed_text, c.pasted);
        } else {
            EXPECT_TRUE(h.keys().empty());
            // Without an accepted text the entry keeps what went into refinement.
            EXPECT_EQ(rows[0].post_processed_text, kShaped);
            // With no paste there is no field to look at afterwards, so no snapshot is asked for.
            EXPECT_EQ(rows[0].field_snapshot_status, "not_requested");
        }
        if (c.warning) {
            EXPECT_EQ(logs.count(log::Level::Warn, c.warning), 1u);
        }
        // A refused, closed or expired preview must still end the run, and only once.
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

// A settings file of an earlier release: refinement on through the system language model.
std::string stored_system_model_choice(bool fallback_to_raw) {
    // Starts from a complete set of settings and overwrites single keys, so the stored file
    // differs from a default one only in the values under test.
    auto value = settings::settings_to_json_value(*settings::SettingsCopy()).value();
    for (const char* key :
         {"post_process_provider_id", "translation_provider_id", "selected_llm_provider_id"})
        value[key] = "apple_intelligence";
    value["selected_llm_model_id"] = "Apple Intelligence";
    value["post_process_enabled"] = true;
    value["fallback_to_raw_on_failure"] = fallback_to_raw;
    // The settings sit under a "settings" key in the stored file, not at its top level.
    return nlohmann::json{{"settings", value}}.dump();
}

// A stored choice of the system model survives loading, but where that model cannot run the
// dictation still has to deliver. The transcript is pasted and the run ends normally, whether or
// not falling back to raw text is enabled.
TEST(DictationPipeline, AStoredSystemModelThatCannotRunLeavesTheSpokenTextToBePasted) {
    // On a machine where the system model is available the run would take another path, so the
    // test stops here with a message instead of failing further down for an unclear reason.
    ASSERT_NE(BridgePlatformLanguageModel().is_apple_intelligence_available(), 1)
        << "the system language model runs here";
    for (const bool fallback_to_raw : {true, false}) {
        SCOPED_TRACE(fallback_to_raw ? "falling back to the raw text" : "no fallback");
        PipelineHarness h(Engines::Scripted, stored_system_model_choice(fallback_to_raw));
        // Held for the whole iteration because the reference on the next line points into it.
        const auto loaded_copy = h.d.settings();
        const settings::AppSettings& loaded = *loaded_copy;
        // These checks show that loading kept the old identifiers. Had it replaced them, the rest
        // of the case would be testing a different provider.
        EXPECT_EQ(settings::field::post_process_provider_id(loaded), "apple_intelligence");
        EXPECT_EQ(settings::field::translation_provider_id(loaded), "apple_intelligence");
        EXPECT_EQ(settings::field::selected_llm_provider_id(loaded), "apple_intelligence");
        EXPECT_EQ(settings::field::selected_llm_model_id(loaded), "Apple Intelligence");
        EXPECT_TRUE(settings::field::post_process_enabled(loaded));

        wim_dax::test::LogCapture logs;
        h.say(kSpoken);
        h.dictate(Dictate{.post_process = true});

        // Logged at debug level, once per run: an unavailable model is not treated as a warning
        // here.
        EXPECT_EQ(logs.count(log::Level::Debug,
                             "Apple Intelligence selected but not currently available"),
                  1u);
        // No dictionary is set up in this harness, so "jason" is typed as spoken.
        EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kSpoken}));
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].transcription_text, kSpoken);
        EXPECT_EQ(rows[0].pasted_text, kSpoken);
        EXPECT_EQ(h.coordinator->finished, 1);
    }
}

// Translation, refinement, preview and layout in one run. The model gets the English text alone
// and the layout is applied to its answer, so the original German, filler included, is pasted next
// to the refined sentence.
TEST(DictationPipeline, RefinedTranslationInBothBilingualLayouts) {
    constexpr const char* kSource = "ähm bitte schick die datei an meinen freund";
    constexpr const char* kTranslated = "um please send the file to my friend";
    constexpr const char* kRefinedTranslation = "Please send the file to my friend.";
    struct Case {
        settings::TranslationBilingualLayout layout;
        std::string pasted;
    };
    const Case cases[] = {
        {settings::TranslationBilingualLayout::TranslationThenSource,
         fmt::format("{}\n\n{}", kRefinedTranslation, kSource)},
        {settings::TranslationBilingualLayout::SourceThenTranslation,
         fmt::format("{}\n\n{}", kSource, kRefinedTranslation)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        PipelineHarness h;
        RefiningService service(h, kRefinedTranslation);
        service.choose(h, service.local_url());
        h.change([&](settings::AppSettings& s) {
            settings::field::translation_output_mode(s) =
                settings::TranslationOutputMode::Bilingual;
            settings::field::translation_bilingual_layout(s) = c.layout;
            settings::field::show_preview_before_paste(s) = true;
        });
        // The joined text always has the translation first, whatever layout the case asks for. The
        // source-first case can therefore pass only if the pipeline joins the parts again after
        // refinement instead of reusing this string.
        h.translation->answer =
            text_rules::TranslationOutcome{.source_text = kSource,
                                           .text = fmt::format("{}\n\n{}", kTranslated, kSource),
                                           .translated_text = kTranslated,
                                           .source_language = "de",
                                           .target_language = "en",
                                           .route = text_rules::TranslationRoute::RemoteAi};
        h.say(kSource);
        auto user = answer_preview(h, true);
        h.dictate(Dictate{.post_process = true});
        user.join();

        // The model refines the translation alone; the layout joins it to the source.
        ASSERT_EQ(service.chats().size(), 1u);
        const std::string sent = user_message(service.chats()[0]);
        EXPECT_NE(sent.find(kTranslated), std::string::npos) << sent;
        // "freund" occurs only in the source, so finding it would mean that the source was sent to
        // the model as well.
        EXPECT_EQ(sent.find("freund"), std::string::npos) << sent;
        // One preview: the refinement's, not a second one for the translation.
        EXPECT_EQ(h.payloads("post-process-preview-request").size(), 1u);
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].pasted_text, c.pasted);
        EXPECT_EQ(rows[0].post_processed_text, c.pasted);
        // Holds the refined translation without the source, while the pasted and post-processed
        // texts hold both parts.
        EXPECT_EQ(rows[0].translated_text, kRefinedTranslation);
        EXPECT_EQ(rows[0].translation_route, "remote_ai");
    }
}

// Here the preview comes from the translation's destination mode; neither refinement nor the
// general preview setting is switched on. The request therefore carries the translated text, a
// destination label and its own origin, which were null or different for a refinement preview.
TEST(DictationPipeline, TranslationPreviewNamesTheDictationAsItsOrigin) {
    PipelineHarness h;
    h.change([](settings::AppSettings& s) {
        settings::field::translation_destination_mode(s) =
            settings::TranslationDestinationMode::PreviewThenPaste;
    });
    h.translation->answer =
        text_rules::TranslationOutcome{.source_text = "bonjour tout le monde",
                                       .text = "hello everyone",
                                       .translated_text = "hello everyone",
                                       .route = text_rules::TranslationRoute::RemoteAi};
    h.say("bonjour tout le monde");
    auto user = answer_preview(h, true, "hello to everyone");
    h.dictate();
    user.join();

    EXPECT_EQ(h.payloads("post-process-preview-request"),
              (std::vector<nlohmann::json>{{{"request_id", "preview-0"},
                                            {"source_text", "bonjour tout le monde"},
                                            {"preview_text", "hello everyone"},
                                            {"translated_text", "hello everyone"},
                                            {"destination_label", "preview_then_paste"},
                                            {"origin", "translation_dictation"}}}));
    // An edit made in a translation preview is honoured in the same way as one made in a
    // refinement preview.
    EXPECT_EQ(h.keys(), (std::vector<std::string>{"type hello to everyone"}));
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].pasted_text, "hello to everyone");
    EXPECT_EQ(rows[0].translation_route, "remote_ai");
}

// A selection rewrite through a local provider: the spoken words are the instructions.
struct SelectionRewrite {
    // The scripted speech is the instruction, not text to paste. The simulated application holds
    // the standard selection, and its capture services replace the harness's so that captures
    // during the run reach it.
    SelectionRewrite() {
        service.choose(h, service.local_url());
        h.say(kRewriteInstructions);
        desk.app->selection = kRewriteSelected;
        h.capture = desk.services;
    }
    // The argument is the selection captured when the action started; the simulated application
    // keeps its own. Passing a blank text thus stands for a failed first capture even though the
    // application still has something selected.
    void run(std::string selected) {
        // Recording and run must name the same binding, since the run picks up what was recorded
        // under it.
        h.record(std::vector<float>(16000, 0.05f), "rewrite_selection");
        h.run(RewriteSelection{.selection = {.text = std::move(selected),
                                             .capture_kind = dictation::kCaptureSimulatedCopy}},
              "rewrite_selection");
    }

    PipelineHarness h;
    RefiningService service{h, kRewritten};
    selection::test_support::CaptureDesk desk;
};

// The happy path of a rewrite: instructions and selection go to the model in one message, and its
// answer is typed over the selection. History stores the instructions as the transcript and the
// rewrite as both processed and pasted text.
TEST(DictationPipeline, RewrittenSelectionIsPastedOverIt) {
    SelectionRewrite rewrite;
    auto& h = rewrite.h;
    rewrite.run(kRewriteSelected);

    const auto chats = rewrite.service.chats();
    ASSERT_EQ(chats.size(), 1u);
    // The whole message is compared, so the order of the two parts and the blank lines between
    // them are fixed as well.
    EXPECT_EQ(user_message(chats[0]),
              fmt::format("Rewrite the selected text based on the spoken instructions. Return "
                          "only the rewritten text.\n\nSpoken instructions:\n{}\n\nSelected "
                          "text:\n{}",
                          kRewriteInstructions, kRewriteSelected));
    EXPECT_EQ(h.keys(), (std::vector<std::string>{std::string("type ") + kRewritten}));
    EXPECT_FALSE(h.events_include("rewrite-error"));
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, kRewriteInstructions);
    EXPECT_EQ(rows[0].post_processed_text, kRewritten);
    EXPECT_EQ(rows[0].pasted_text, kRewritten);
    // Asserted, not expected, because the next line reads through the optional.
    ASSERT_TRUE(rows[0].screen_context_metadata);
    EXPECT_EQ(rows[0].screen_context_metadata->at("dictation_intent"), "rewrite_selection");
    EXPECT_EQ(h.coordinator->finished, 1);
}

// A selection of nothing but white space counts as none. The run stops before the model, reports
// the error and types nothing, but the spoken instructions are still written to history so they
// are not lost.
TEST(DictationPipeline, RewriteWithoutASelectionKeepsTheInstructions) {
    SelectionRewrite rewrite;
    auto& h = rewrite.h;
    rewrite.run("  \n");

    EXPECT_TRUE(rewrite.service.chats().empty());
    EXPECT_EQ(
        h.payloads("rewrite-error"),
        (std::vector<nlohmann::json>{"No text selection was captured when dictation started."}));
    EXPECT_TRUE(h.keys().empty());
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, kRewriteInstructions);
    EXPECT_EQ(rows[0].pasted_text, std::nullopt);
    ASSERT_TRUE(rows[0].screen_context_metadata);
    // The intent is recorded for a failed rewrite too, which distinguishes the entry from an
    // ordinary dictation that was not pasted.
    EXPECT_EQ(rows[0].screen_context_metadata->at("dictation_intent"), "rewrite_selection");
    EXPECT_EQ(h.coordinator->finished, 1);
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
