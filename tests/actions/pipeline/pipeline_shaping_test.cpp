// Shaping a transcript before delivery: spoken retraction cues, the personal dictionary,
// phrase keys and translation with its preview.

#include <gtest/gtest.h>

#include <thread>

#include "actions/pipeline/pipeline_fixture.h"
#include "actions/pipeline/refining_service.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/show_preview_before_paste.h"
#include "settings/field/snippets.h"
#include "settings/field/snippets_enabled.h"
#include "settings/field/translation_destination_mode.h"
#include "settings/field/translation_output_mode.h"

namespace wim_dax::actions::pipeline::test {
namespace {

using dictation::Dictate;
using text_rules::TranslationOutcome;

// The limit tests compare this with the whole payload of the "recording-error" event, so a change
// in wording, or in the comma of 64,000, has to be made here too.
constexpr std::string_view kTooLong =
    "Phrase Key expansion was skipped because it exceeded the 64,000-character safety limit.";

// value_or() returns a temporary that is not const, so a missing "spoken_retraction" key reads as
// null instead of breaking a precondition. A row without metadata therefore fails the comparison
// in the test with a readable null. The result is returned by value because that temporary is gone
// after the statement.
nlohmann::json retraction_of(const HistoryRow& row) {
    return row.screen_context_metadata.value_or(nlohmann::json::object())["spoken_retraction"];
}

// The cue comes last with nothing after it to put in place of the retracted words, so the run ends
// as "aborted": nothing is translated, refined or typed, while the history still gets its row.
TEST(DictationPipeline, AbortingRetractionStopsDeliveryButKeepsTheEntry) {
    PipelineHarness h;
    RefiningService refiner(h);
    h.change([&](settings::AppSettings& s) { refiner.configure(s); });
    // With an answer ready, translation could succeed if it were reached, so the zero call count
    // below shows that the run stopped before it.
    h.translation->answer =
        TranslationOutcome{.source_text = "x", .text = "x", .translated_text = "x"};
    // Without the cue these words would go to the model.
    const std::string spoken = "um send the report to the whole team scratch that";
    h.say(spoken);
    h.record(std::vector<float>(16000, 0.05f));
    // Refinement must be asked for here as well as configured above; otherwise an empty chats()
    // would say nothing about the retraction.
    h.run(Dictate{.post_process = true});

    // Searched rather than compared as a list, so other partial texts sent during the run do not
    // matter.
    const auto partials = h.payloads("partial-transcription");
    EXPECT_NE(std::ranges::find(partials, nlohmann::json("Retracted")), partials.end());
    EXPECT_EQ(h.translation->calls, 0);
    EXPECT_TRUE(refiner.chats().empty());
    EXPECT_TRUE(h.keys().empty());
    const auto rows = h.rows();
    // ASSERT rather than EXPECT, because rows[0] below must not be read from an empty list.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].transcription_text, spoken);
    EXPECT_EQ(rows[0].pasted_text, std::nullopt);
    // The extra parentheses are needed: braces do not shield commas from the macro, which would
    // otherwise see more than two arguments. An abort reports 0 removed characters although the
    // whole text is withheld.
    EXPECT_EQ(
        retraction_of(rows[0]),
        (nlohmann::json{{"outcome", "aborted"}, {"cue_count", 1}, {"removed_character_count", 0}}));
    EXPECT_EQ(h.coordinator->finished, 1);
}

// Both edits meet in one sentence: the retraction drops "Monday" and the dictionary turns
// "chewsday" into "Tuesday". The removed count is 6, the length of "Monday" alone; the cue and its
// commas are not part of it.
TEST(DictationPipeline, EditedRetractionAndDictionaryHitsAreStored) {
    PipelineHarness h;
    h.change([](settings::AppSettings& s) {
        settings::field::personal_dictionary(s) = {{.spoken = "chewsday", .written = "Tuesday"}};
    });
    h.say("I'll meet you Monday, scratch that, chewsday.");
    h.dictate();

    const std::string expected = "I'll meet you Tuesday.";
    EXPECT_EQ(h.keys(), std::vector<std::string>{"type " + expected});
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    // The recognised words stay as spoken in transcription_text, and the shaped sentence goes to
    // post_processed_text and pasted_text.
    EXPECT_EQ(rows[0].transcription_text, "I'll meet you Monday, scratch that, chewsday.");
    EXPECT_EQ(rows[0].post_processed_text, expected);
    EXPECT_EQ(rows[0].pasted_text, expected);
    // The column is an optional string of JSON, so it is checked before it is dereferenced and
    // parsed. The braces on the expected side make a one-element array, and the entry is the
    // written form, not the spoken one.
    ASSERT_TRUE(rows[0].dictionary_hits);
    EXPECT_EQ(nlohmann::json::parse(*rows[0].dictionary_hits), nlohmann::json{"Tuesday"});
    EXPECT_EQ(
        retraction_of(rows[0]),
        (nlohmann::json{{"outcome", "edited"}, {"cue_count", 1}, {"removed_character_count", 6}}));
}

// A clipboard that counts how often its text is read.
class CountingClipboard final : public clipboard::Clipboard {
public:
    // Shares ownership of the real clipboard, so text put there directly can be read through this
    // wrapper.
    explicit CountingClipboard(std::shared_ptr<clipboard::Clipboard> inner)
        : inner_(std::move(inner)) {}
    std::expected<std::optional<std::string>, std::string> read_text() override {
        // Counted before the call is passed on, so a read that fails counts as well.
        ++reads;
        return inner_->read_text();
    }
    std::expected<void, std::string> write_text(std::string_view text) override {
        return inner_->write_text(text);
    }
    std::expected<clipboard::ClipboardContents, std::string> read_all() override {
        // Reading the whole contents also yields the text, so it adds to the same counter and
        // cannot go unnoticed.
        ++reads;
        return inner_->read_all();
    }
    std::expected<void, std::string> write_all(const clipboard::ClipboardContents& c) override {
        return inner_->write_all(c);
    }
    void mark_transient() override { inner_->mark_transient(); }
    std::optional<std::uint64_t> change_count() override { return inner_->change_count(); }

    // Atomic, so that reads from a thread other than the test's are counted without a data race.
    std::atomic<int> reads{0};

private:
    std::shared_ptr<clipboard::Clipboard> inner_;
};

// Checks expansion together with its two side effects, the error event and the clipboard reads.
// Each case has a harness of its own, so keys, events and rows do not carry over to the next.
TEST(DictationPipeline, PhraseKeysExpandWithinTheLimit) {
    struct Case {
        const char* name;
        std::string spoken;
        std::string trigger;
        std::string expansion;
        std::string delivered;
        bool too_long;
        // An exact count, not an upper bound: 1 when the {{clipboard}} placeholder is really
        // expanded, and 0 when the trigger was not spoken, even though its expansion holds the
        // placeholder.
        int clipboard_reads;
    };
    // One character over the 64,000 limit by itself; with the 9 characters of "write to " in
    // front, the full text would be 64,010. Parentheses matter here, since braces would select the
    // initializer-list constructor and not compile.
    const std::string huge(64001, 'x');
    const Case cases[] = {
        {"plain expansion", "write to my email", "my email", "ada@example.com",
         "write to ada@example.com", false, 0},
        {"clipboard used", "quote clip now", "quote clip", "<{{clipboard}}>", "<copied words> now",
         false, 1},
        {"clipboard not used", "hello there", "quote clip", "<{{clipboard}}>", "hello there", false,
         0},
        {"over the limit keeps the trigger", "write to my email", "my email", huge,
         "write to my email", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineHarness h;
        ASSERT_TRUE(h.out.clipboard->write_text("copied words"));
        auto counted = std::make_shared<CountingClipboard>(h.out.clipboard);
        // The wrapper replaces the clipboard of the capture service, so the count covers reads
        // made through that service. It has to be installed before dictate().
        h.edit_services = [&](PipelineServices& s) { s.capture.clipboard = counted; };
        h.change([&](settings::AppSettings& s) {
            settings::field::snippets_enabled(s) = true;
            settings::field::snippets(s) = {
                {.id = "k", .trigger = c.trigger, .expansion = c.expansion}};
        });
        h.say(c.spoken);
        h.dictate();

        // Going over the limit does not stop delivery: the text is typed with its trigger
        // unexpanded, and the error event comes in addition.
        EXPECT_EQ(h.keys(), std::vector<std::string>{"type " + c.delivered});
        // The lists are compared whole, so a case that should stay quiet fails on any error event.
        EXPECT_EQ(h.payloads("recording-error"), c.too_long ? std::vector<nlohmann::json>{kTooLong}
                                                            : std::vector<nlohmann::json>{});
        EXPECT_EQ(counted->reads, c.clipboard_reads);
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].pasted_text, c.delivered);
    }
}

// A failed translation is not fatal: the service's message is passed on unchanged in an event, the
// recognised words are typed instead, and translated_text stays unset.
TEST(DictationPipeline, TranslationFailureDeliversTheUntranslatedText) {
    PipelineHarness h;
    h.translation->answer = std::unexpected(std::string("The translation service is unreachable."));
    h.say("good morning everyone");
    h.dictate();
    EXPECT_EQ(h.payloads("translation-error"),
              std::vector<nlohmann::json>{"The translation service is unreachable."});
    EXPECT_EQ(h.keys(), std::vector<std::string>{"type good morning everyone"});
    const auto rows = h.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].translated_text, std::nullopt);
    EXPECT_EQ(rows[0].pasted_text, "good morning everyone");
}

TEST(DictationPipeline, LongTranslationIsPreviewedBeforeDelivery) {
    struct Case {
        std::size_t chars;
        bool previewed;
    };
    // The two lengths sit on either side of the boundary: 1,200 characters are typed at once,
    // 1,201 wait for the user.
    for (const Case c : {Case{1200, false}, Case{1201, true}}) {
        SCOPED_TRACE(c.chars);
        PipelineHarness h;
        const std::string translated(c.chars, 'w');
        h.translation->answer = TranslationOutcome{
            .source_text = "good morning", .text = translated, .translated_text = translated};
        h.say("good morning");
        h.preview_limit = std::chrono::seconds(10);
        // Accepts the preview with an edit, as the main window would.
        std::thread answer;
        // The thread must be running before dictate(), because the request is raised during that
        // call. Without a preview the object stays empty and is skipped at the join.
        if (c.previewed) {
            answer = std::thread([&] {
                // In a lambda ASSERT leaves just the lambda. That is enough to keep the [0] below
                // from reading an empty list, but the test itself goes on.
                ASSERT_TRUE(h.d.events->wait_for("post-process-preview-request", 1,
                                                 std::chrono::seconds(10)));
                const auto request = h.payloads("post-process-preview-request")[0];
                EXPECT_EQ(request["preview_text"], translated);
                EXPECT_EQ(request["origin"], "translation_dictation");
                EXPECT_EQ(request["destination_label"], "paste_in_place");
                EXPECT_TRUE(
                    h.previews->resolve_preview(request["request_id"], true, "edited words"));
            });
        }
        h.dictate();
        // The thread holds references to the harness and the translated text, so it must end
        // before they do; destroying a std::thread that is still joinable would also terminate the
        // program.
        if (answer.joinable())
            answer.join();

        const std::string delivered = c.previewed ? "edited words" : translated;
        EXPECT_EQ(h.d.events->count("post-process-preview-request"), c.previewed ? 1u : 0u);
        EXPECT_EQ(h.keys(), std::vector<std::string>{"type " + delivered});
        const auto rows = h.rows();
        ASSERT_EQ(rows.size(), 1u);
        // The service's own translation is kept here even when the user changed it in the preview;
        // the edit shows up in pasted_text.
        EXPECT_EQ(rows[0].translated_text, translated);
        EXPECT_EQ(rows[0].pasted_text, delivered);
    }
}

// Asks the decision function directly, without running a dictation. Any one of the conditions is
// enough: more than 1,200 characters, the preview setting, the preview-then-paste destination or
// bilingual output.
TEST(DictationPipeline, TranslationPreviewConditions) {
    using settings::TranslationDestinationMode;
    using settings::TranslationOutputMode;
    struct Case {
        const char* name;
        std::function<void(settings::AppSettings&)> edit;
        std::string output;
        bool previewed;
    };
    const auto none = [](settings::AppSettings&) {};
    const Case cases[] = {
        {"short output", none, "hallo", false},
        {"1,200 characters", none, std::string(1200, 'a'), false},
        {"1,201 characters", none, std::string(1201, 'a'), true},
        {"1,200 two-byte characters", none,
         [] {
             // This makes 1,200 characters but 2,400 bytes in UTF-8, so a limit that counted bytes
             // would wrongly ask for a preview.
             std::string text;
             for (int i = 0; i < 1200; ++i)
                 text += "\u00e9";
             return text;
         }(),
         false},
        {"preview before paste",
         [](auto& s) { settings::field::show_preview_before_paste(s) = true; }, "hallo", true},
        {"preview then paste",
         [](auto& s) {
             settings::field::translation_destination_mode(s) =
                 TranslationDestinationMode::PreviewThenPaste;
         },
         "hallo", true},
        {"bilingual output",
         [](auto& s) {
             settings::field::translation_output_mode(s) = TranslationOutputMode::Bilingual;
         },
         "hallo", true},
    };
    for (const Case& c : cases) {
        settings::SettingsCopy copy;
        settings::AppSettings& s = *copy;
        // The settings that can ask for a preview are first turned off, so a case does not depend
        // on the defaults. The case's edit has to follow, or these lines would overwrite it.
        settings::field::show_preview_before_paste(s) = false;
        settings::field::translation_destination_mode(s) = TranslationDestinationMode::PasteInPlace;
        settings::field::translation_output_mode(s) = TranslationOutputMode::Translated;
        c.edit(s);
        EXPECT_EQ(should_preview_translation(s, c.output), c.previewed) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::actions::pipeline::test
