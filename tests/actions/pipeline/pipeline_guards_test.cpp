// The guards between a model and the target application: protected phrase-key slots, output
// that drifted from what was said, the submit key, and the write rules that decide whether a
// model runs at all.

#include <gtest/gtest.h>

#include "actions/pipeline/pipeline_fixture.h"
#include "actions/pipeline/refining_service.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/auto_submit.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/snippets.h"
#include "settings/field/snippets_enabled.h"
#include "settings/field/tone_definitions.h"
#include "settings/field/write_rules.h"
#include "settings/field/write_rules_enabled_override.h"
#include "support/log_capture.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using dictation::Dictate;
using dictation::RewriteSelection;

// Expected word for word as the payload of the recording-error event, so a change to the wording
// the pipeline emits has to be made here as well.
constexpr std::string_view kSlotAltered =
    "AI processing changed a protected Phrase Key variable. The AI result was discarded so local "
    "clipboard or selection data was not lost.";
// Shared by the search for a token in a request and by the check that history holds none.
constexpr std::string_view kSlotPrefix = "__WIM_DAX_LOCAL_SLOT_";

// Fillers and more than a few words: the route analysis sends this to the model.
constexpr const char* kSpoken = "um so I think uh we should ship the release on friday";
// A clean-up close enough to what was said to pass every guard.
constexpr const char* kRefined = "Um, so I think we should ship the release on Friday.";

// The first slot token in `text`, or nothing.
std::string slot_in(const std::string& text) {
    // A token is the prefix, 32 lower-case hex digits and two closing underscores: 21 + 32 + 2 =
    // 55 characters.
    constexpr std::size_t kLength = kSlotPrefix.size() + 32 + 2;
    // A prefix without a proper token behind it is passed over by moving on one character, so text
    // that merely mentions the prefix does not hide a real token further along.
    for (auto at = text.find(kSlotPrefix); at != std::string::npos;
         at = text.find(kSlotPrefix, at + 1)) {
        const std::string_view rest = std::string_view(text).substr(at + kSlotPrefix.size());
        // The length test has to come first: substr(32, 2) throws when fewer than 32 characters
        // follow the prefix.
        if (rest.size() >= 34 && rest.substr(32, 2) == "__" &&
            rest.substr(0, 32).find_first_not_of("0123456789abcdef") == std::string_view::npos)
            return text.substr(at, kLength);
    }
    return {};
}

// One run with its own harness and fake model service. Each table case builds a fresh one, so
// settings, clipboard, key strokes and history rows of one case cannot satisfy the checks of the
// next.
class Refined {
public:
    Refined() {
        h.change([&](settings::AppSettings& s) { refiner.configure(s); });
    }
    // The words are scripted and the samples recorded before the run starts, because the run
    // consumes both. By default the action asks for refinement; a case that must not ask, or that
    // rewrites a selection, passes its own mode.
    void dictate(std::string spoken,
                 dictation::DictationMode mode = Dictate{.post_process = true}) {
        h.say(std::move(spoken));
        h.record(std::vector<float>(16000, 0.05f));
        h.run(std::move(mode));
    }

    // Declared before the service, which is constructed from it: members are initialised in
    // declaration order and destroyed in reverse, so the harness outlives the service.
    PipelineHarness h;
    RefiningService refiner{h};
};

// The trigger "my note" expands to the clipboard text, but the model sees a slot token in its
// place. If its answer lacks the token, dictation types the locally expanded words, filler
// included, while a selection rewrite types nothing and leaves the selection alone. Both report
// the error.
TEST(DictationPipeline, AlteredPhraseKeySlotFallsBackToTheExpansion) {
    struct Case {
        const char* name;
        bool selection;
        bool model_keeps_slot;
        // Empty when nothing may reach the target application; the same value is then compared
        // with the pasted text in history.
        std::optional<std::string> delivered;
    };
    const Case cases[] = {
        {"dictation, slot dropped", false, false, "um please add the secret plan for the team"},
        {"dictation, slot kept", false, true, "Please add the secret plan for the team."},
        {"selection rewrite, slot dropped", true, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        // The expansion is taken from the clipboard, so the text has to be there before the run.
        ASSERT_TRUE(r.h.out.clipboard->write_text("the secret plan"));
        r.h.change([](settings::AppSettings& s) {
            settings::field::snippets_enabled(s) = true;
            settings::field::snippets(s) = {
                {.id = "k", .trigger = "my note", .expansion = "{{clipboard}}"}};
        });
        // The model writes the slot it was given back, or leaves it out.
        r.refiner.server.on("POST", kChatPath, [&](const wim_dax::test::ReceivedRequest& q) {
            // The token is found in the raw JSON body without parsing it, since letters, digits
            // and underscores are not changed by JSON escaping. If no token was sent, the result
            // is empty and the "slot kept" case fails on its delivered text.
            const std::string slot = slot_in(q.body);
            const std::string content = c.model_keeps_slot ? "Please add " + slot + " for the team."
                                                           : "Please add this for the team.";
            return RefiningService::reply(content);
        });
        dictation::DictationMode mode = Dictate{.post_process = true};
        // The selected text does not contain the trigger, so in this case the slot can only stem
        // from the spoken instructions.
        if (c.selection)
            mode = RewriteSelection{{.text = "the quarterly numbers look fine"}};
        r.dictate("um please add my note for the team", std::move(mode));

        // Exactly one request, also when the slot was dropped: the altered answer is discarded,
        // not asked for again.
        ASSERT_EQ(r.refiner.chats().size(), 1u);
        EXPECT_EQ(r.h.payloads("recording-error"), c.model_keeps_slot
                                                       ? std::vector<nlohmann::json>{}
                                                       : std::vector<nlohmann::json>{kSlotAltered});
        EXPECT_EQ(r.h.keys(), c.delivered ? std::vector<std::string>{"type " + *c.delivered}
                                          : std::vector<std::string>{});
        const auto rows = r.h.rows();
        ASSERT_EQ(rows.size(), 1u);
        // The row exists even when nothing was typed; its pasted text is then empty.
        EXPECT_EQ(rows[0].pasted_text, c.delivered);
        // No slot token is ever stored.
        EXPECT_EQ(rows[0].post_processed_text.value_or("").find(kSlotPrefix), std::string::npos);
    }
}

// The faithful answer drops just "uh" from the twelve spoken words and passes. The other keeps
// seven of them and loses "the release", so the run types the transcript unchanged, fillers
// included, rather than a shortened sentence.
TEST(DictationPipeline, SuspiciousModelOutputDeliversTheWordsBeforeTheModel) {
    struct Case {
        const char* name;
        const char* answer;
        std::string delivered;
        bool blocked;
    };
    const Case cases[] = {
        {"faithful clean-up", kRefined, kRefined, false},
        {"half the words lost", "I think we should ship on friday", kSpoken, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        // Has to be in place before the run, or the warning would go uncounted.
        wim_dax::test::LogCapture logs;
        r.refiner.answer(c.answer);
        r.dictate(kSpoken);
        EXPECT_EQ(r.h.keys(), std::vector<std::string>{"type " + c.delivered});
        // Counted in the accepted case too, where it must be zero, so a guard that fires but still
        // delivers the right text is noticed.
        EXPECT_EQ(logs.count(log::Level::Warn,
                             "Blocking suspicious rewrite drift for binding 'transcribe'; using "
                             "plain-text fallback instead"),
                  c.blocked ? 1u : 0u);
    }
}

// A "Send." that appears only in the model's answer is cut from the typed text and presses
// nothing. A spoken "send message" is removed from the text and becomes a Return stroke after
// typing, with or without a model.
TEST(DictationPipeline, SubmitKeyComesFromTheSpokenWordsOnly) {
    struct Case {
        const char* name;
        std::string spoken;
        std::optional<std::string> answer;  // none: no model runs
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"model appends a send",
         kSpoken,
         std::string(kRefined) + " Send.",
         {std::string("type ") + kRefined}},
        {"spoken send message, refined",
         std::string(kSpoken) + ", send message",
         kRefined,
         {std::string("type ") + kRefined, "press Return", "release Return"}},
        {"spoken send message, plain",
         "please review the draft, send message",
         std::nullopt,
         {"type please review the draft", "press Return", "release Return"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        // With automatic submission off, a Return among the keys can only come from the spoken
        // command.
        r.h.change([](settings::AppSettings& s) { settings::field::auto_submit(s) = false; });
        if (c.answer)
            r.refiner.answer(*c.answer);
        // The presence of an answer also decides whether refinement is requested, so the plain
        // case runs without a model.
        r.dictate(c.spoken, Dictate{.post_process = c.answer.has_value()});
        EXPECT_EQ(r.h.keys(), c.keys);
        const auto rows = r.h.rows();
        ASSERT_EQ(rows.size(), 1u);
        // The first key entry is the typing one in each case, and dropping its five-character
        // "type " leaves the text. For "type please review the draft" history must hold "please
        // review the draft", without the command.
        EXPECT_EQ(rows[0].pasted_text, c.keys[0].substr(5));
    }
}

// The application in front holding a selection: a copy key stroke puts it on the clipboard.
class SelectionHolder final : public input_synthesis::InputSynthesis {
public:
    // The clipboard is shared with the harness, so what a simulated copy places there is visible
    // to the pipeline.
    SelectionHolder(std::shared_ptr<clipboard::HeadlessClipboard> board, std::string selection)
        : board_(std::move(board)), selection_(std::move(selection)) {}
    std::expected<void, std::string> press(input_synthesis::Key) override { return {}; }
    std::expected<void, std::string> release(input_synthesis::Key) override { return {}; }
    // Press and release keep no state, so a copy is recognised by the click on C alone, whichever
    // modifier is held.
    std::expected<void, std::string> click(input_synthesis::Key key) override {
        if (key == input_synthesis::Key(input_synthesis::kCKey))
            board_->replace_from_outside({{{std::string(clipboard::kTextTarget), selection_}}});
        return {};
    }
    // Accepts the text and drops it; nothing sent through this object shows up among the harness's
    // recorded keys.
    std::expected<void, std::string> type_text(std::string_view) override { return {}; }
    std::optional<input_synthesis::PointerPosition> pointer_position() override {
        return std::nullopt;
    }

private:
    std::shared_ptr<clipboard::HeadlessClipboard> board_;
    std::string selection_;
};

// A model may reply to the instructions instead of applying them. Here a four-word selection gets
// either a five-word rewrite, which is typed, or a seventeen-word explanation of formal writing,
// which is held back.
TEST(DictationPipeline, RewriteThatAnswersInsteadIsNotPasted) {
    struct Case {
        const char* name;
        std::string selection;
        std::string answer;
        bool delivered;
    };
    const Case cases[] = {
        {"short rewrite", "thanks for the numbers", "Thank you for the figures.", true},
        {"answer instead of a rewrite", "thanks for the numbers",
         "Formal writing uses complete sentences, avoids contractions and keeps a polite tone in "
         "every message to colleagues.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        wim_dax::test::LogCapture logs;
        // Replaces only the input used for capturing. Typed output still goes through the harness,
        // so its key list shows just what was delivered.
        r.h.edit_services = [&](PipelineServices& s) {
            s.capture.input = std::make_shared<input_synthesis::InputSynthesisState>(
                [board = r.h.out.clipboard, selection = c.selection]()
                    -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>,
                                     std::string> {
                    return std::make_unique<SelectionHolder>(board, selection);
                });
        };
        r.refiner.answer(c.answer);
        // The same text is given to the action and to the simulated application, so a copy made
        // during the run agrees with the selection the rewrite started from.
        r.dictate("um make this more formal", RewriteSelection{{.text = c.selection}});

        ASSERT_EQ(r.refiner.chats().size(), 1u);
        EXPECT_EQ(r.h.keys(), c.delivered ? std::vector<std::string>{"type " + c.answer}
                                          : std::vector<std::string>{});
        EXPECT_EQ(logs.count(log::Level::Warn, "Blocking suspicious rewrite-selection output"),
                  c.delivered ? 0u : 1u);
        // Holding back an answer is logged but raises no rewrite-error event, unlike a rewrite
        // that has no selection to work on.
        EXPECT_EQ(r.h.d.events->count("rewrite-error"), 0u);
        const auto rows = r.h.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].transcription_text, "um make this more formal");
        // History keeps the model's answer even when it was not typed, so the user can still find
        // it there.
        EXPECT_EQ(rows[0].post_processed_text, c.answer);
    }
}

// Matches by bundle id alone. The application in front during these runs is org.example.editor, so
// the rule applies unless a test swaps the matcher.
settings::WriteRule editor_rule(settings::WriteRuleOverrides overrides) {
    return {.id = "editor",
            .name = "Editor",
            .enabled = true,
            .matchers = {.bundle_ids = {"org.example.editor"}},
            .overrides = std::move(overrides)};
}

// A raw clean-up level overrides the action's request, and forcing starts the model without one,
// but neither can bring it in while refinement is switched off. A rule that sets something
// unrelated leaves the action's own request in charge.
TEST(DictationPipeline, WriteRuleDecidesWhetherTheModelRuns) {
    using settings::PostProcessCleanupLevel;
    struct Case {
        const char* name;
        std::optional<settings::WriteRuleOverrides> rule;
        bool requested;  // the action's own request
        bool refinement_enabled;
        std::size_t chats;
    };
    const Case cases[] = {
        {"no rule", std::nullopt, true, true, 1},
        {"raw clean-up rule",
         settings::WriteRuleOverrides{.cleanup_level = PostProcessCleanupLevel::Raw}, true, true,
         0},
        {"forced by the rule", settings::WriteRuleOverrides{.force_post_process = true}, false,
         true, 1},
        {"forced, refinement off", settings::WriteRuleOverrides{.force_post_process = true}, false,
         false, 0},
        {"rule without a say", settings::WriteRuleOverrides{.auto_submit = false}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        r.h.change([&](settings::AppSettings& s) {
            settings::field::app_aware_tone_enabled(s) = true;
            settings::field::post_process_enabled(s) = c.refinement_enabled;
            if (c.rule)
                settings::field::write_rules(s) = {editor_rule(*c.rule)};
        });
        r.refiner.answer(kRefined);
        r.dictate(kSpoken, Dictate{.post_process = c.requested});
        EXPECT_EQ(r.refiner.chats().size(), c.chats);
        // The typed text must agree with the request count: the refined sentence after one chat,
        // the transcript with its fillers after none.
        EXPECT_EQ(r.h.keys(),
                  std::vector<std::string>{"type " + std::string(c.chats ? kRefined : kSpoken)});
    }
}

// Tone guidance reaches the model through the system prompt. A matching rule contributes its own
// line; with no match, or with write rules switched off, the neutral line appears instead.
TEST(DictationPipeline, AppAwareToneNeedsAMatchingRule) {
    struct Case {
        const char* name;
        std::vector<std::string> bundle_ids;
        // Unset leaves the override alone; false switches the rules off although one would match.
        std::optional<bool> rules_switch;
        std::string guidance;
    };
    // Made up of the rule's name, its tone and the instruction from the tone definition set below.
    const std::string formal = "- Editor (tone: formal): Write formally.";
    const std::string neutral = "- Notes (tone: neutral)";
    const Case cases[] = {
        {"matching rule", {"org.example.editor"}, std::nullopt, formal},
        {"rules for other applications only", {"org.example.mail"}, std::nullopt, neutral},
        {"write rules switched off", {"org.example.editor"}, false, neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Refined r;
        r.h.change([&](settings::AppSettings& s) {
            settings::field::app_aware_tone_enabled(s) = true;
            settings::field::write_rules_enabled_override(s) = c.rules_switch;
            settings::field::tone_definitions(s) = {
                {.id = "formal", .label = "Formal", .instruction = "Write formally."}};
            auto rule = editor_rule({.tone_id = "formal"});
            // Replaces the matcher of the editor rule, which is how the second case gets a rule
            // that does not fit the application in front.
            rule.matchers.bundle_ids = c.bundle_ids;
            settings::field::write_rules(s) = {rule};
        });
        r.dictate(kSpoken);
        const auto prompts = r.refiner.system_prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_NE(prompts[0].find(c.guidance), std::string::npos) << prompts[0];
    }
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
