/*
 * Sends one-off speech requests with a fake voice and checks what reaches the story library, what
 * is refused and what is announced. A request is answered before its audio is ready, so a test
 * registers the voice first, sends the request, waits for the update event and only then reads the
 * library. The fake voice writes real WAV chunks and records what it was given, which shows how
 * text and tuning were cleaned up on the way. The final test stands apart and checks which
 * brackets count as an expression tag.
 */
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/bridge/command_dispatcher.h"
#include "story_commands_fixture.h"
#include "story_studio/commands/create_speech.h"
#include "story_studio/commands/story_render_commands.h"
#include "story_studio/commands/story_studio_commands.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_speech.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes `chunks` files of 0.1 s at the story rate, or fails.
class ChunkSpeech final : public StorySpeech {
public:
    ChunkSpeech(fs::path folder, int chunks, bool fail)
        : folder_(std::move(folder)), chunks_(chunks), fail_(fail) {}

    std::expected<std::vector<fs::path>, std::string> render_chunks(
        const std::string& text, const std::optional<std::string>&,
        const std::optional<std::string>&, const settings::TtsVoicePreset& preset,
        std::string_view source, const StoryCancelFlag&) override {
        {
            // Rendering may run on another thread than the test that reads these lists, so the
            // three are filled under one lock and stay the same length. The block ends the lock
            // before the slower file writing.
            std::lock_guard lock(mutex);
            spoken.push_back(text);
            presets.push_back(preset);
            sources.emplace_back(source);
        }
        // The call is recorded before it fails, so a broken voice still shows what it was asked to
        // say.
        if (fail_) {
            return std::unexpected(std::string("The voice is broken."));
        }
        std::vector<fs::path> files;
        for (int i = 0; i < chunks_; ++i) {
            files.push_back(folder_ / ("chunk-" + std::to_string(i) + ".wav"));
            // 2400 samples at 24 kHz last 0.1 s, so three chunks joined without gaps make the 300
            // ms expected of the filed story.
            EXPECT_TRUE(
                write_story_wav(files.back(), std::vector<float>(2400, 0.3f), kStorySampleRate));
        }
        return files;
    }

    // Guards the three lists below; take it before reading them while a render could still be
    // running.
    std::mutex mutex;
    std::vector<std::string> spoken;
    std::vector<settings::TtsVoicePreset> presets;
    std::vector<std::string> sources;

private:
    fs::path folder_;
    int chunks_;
    bool fail_;
};

class CreateSpeech : public test::StoryCommandsTest {
protected:
    // Registers the voice with the app under its interface type, which must happen before a
    // request is sent. The caller keeps a pointer to the same object and can read the recorded
    // calls. Chunks go to the root of the temporary home, where a test can look for leftovers.
    std::shared_ptr<ChunkSpeech> speak_with(int chunks, bool fail = false) {
        auto speech = std::make_shared<ChunkSpeech>(home_.root(), chunks, fail);
        app_->manage<StorySpeech>(speech);
        return speech;
    }

    // A valid request that tests then spoil one field at a time. The render id is fixed and
    // becomes the id of the filed item.
    static CreateSpeechAudioRequest request(std::string text, std::string title = "Hello") {
        return {.render_id = "speech-1",
                .title = std::move(title),
                .text = std::move(text),
                .preset = {.provider_id = "system_builtin", .model_id = "espeak-ng"}};
    }

    // Waits up to 30 s for the update event. The recorder counts from the start of the test, so a
    // test with several renders passes the running total, not 1 each time.
    bool ended(std::size_t times = 1) {
        return events_->wait_for("story-audio-updated", times, 30s);
    }
};

TEST_F(CreateSpeech, FilesOneStoryFromTheChunks) {
    const auto speech = speak_with(3);
    // The blanks around the text and the all-blank title are deliberate: the text must be trimmed
    // and the title replaced by the default one.
    const auto answered =
        generate_create_speech_audio(app_, request("  Hello [laughs] there.  ", "  "));
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(*answered, (StoryRenderEnqueueResult{.render_id = "speech-1", .queue_position = 1}));
    // Read before waiting for the end, when the speech may still be rendering: a speech request
    // must not show up among the story render jobs.
    EXPECT_TRUE(list_story_render_jobs().empty());
    ASSERT_TRUE(ended());

    const auto items = load_story_audio_items();
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 1u);
    const auto& item = items->front();
    EXPECT_EQ(item.id, "speech-1");
    EXPECT_EQ(item.kind, StoryAudioKind::StoryRender);
    EXPECT_EQ(item.title, "Untitled Story");
    EXPECT_EQ(item.script_text, "Hello [laughs] there.");
    EXPECT_EQ(item.line_count, 1u);
    EXPECT_EQ(item.cast_count, 1u);
    EXPECT_EQ(item.sample_rate_hz, 24000u);
    EXPECT_EQ(item.duration_ms, 300u);
    // The tag in square brackets sets this flag, while the inline prompt flag stays off because
    // the preset carries no style instructions.
    EXPECT_TRUE(item.expression_tags_used);
    EXPECT_FALSE(item.inline_prompt_used);
    // The chunks are only intermediate files and must be gone once the joined story is filed.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(fs::exists(home_.root() / ("chunk-" + std::to_string(i) + ".wav")));
    }
    // The voice gets the trimmed text with its tag still in place, in a single call.
    EXPECT_EQ(speech->spoken, std::vector<std::string>{"Hello [laughs] there."});
    EXPECT_EQ(speech->sources, std::vector<std::string>{"create_speech_generate"});
    EXPECT_EQ(events_->count("story-audio-updated"), 1u);
}

TEST_F(CreateSpeech, RefusalsStartNothingAndFailuresAnnounceTheirEnd) {
    const auto speech = speak_with(1, true);
    // The ideographic space U+3000 counts as blank like the space and tab, so nothing is left to
    // speak.
    EXPECT_EQ(generate_create_speech_audio(app_, request(" \t\u3000 ")).error(),
              "Enter speech text before generating audio.");
    auto no_provider = request("Hi");
    // A provider of blanks only is treated like a missing one.
    no_provider.preset.provider_id = "  ";
    EXPECT_EQ(generate_create_speech_audio(app_, no_provider).error(),
              "A TTS provider is required for voice presets.");
    auto no_model = request("Hi");
    no_model.preset.model_id = "";
    EXPECT_EQ(generate_create_speech_audio(app_, no_model).error(),
              "A TTS model is required for voice presets.");
    // Counted before the next request goes out, so it proves that the three refusals announced
    // nothing.
    EXPECT_EQ(events_->count("story-audio-updated"), 0u);

    // The request itself is sound, so it is accepted; the broken voice shows only later. The end
    // is still announced, or a page waiting for it would never learn of it, but no item is filed.
    ASSERT_TRUE(generate_create_speech_audio(app_, request("Hi")));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(load_story_audio_items()->empty());
    EXPECT_EQ(events_->count("story-audio-updated"), 1u);
}

// The tuning as the page sends it, through the registered command: the voice the renderer is
// handed, and whether the filed entry says an inline prompt was used.
TEST_F(CreateSpeech, ReadsTheTuningAsThePageSendsIt) {
    const auto speech = speak_with(1);
    platform::CommandDispatcher dispatcher;
    ASSERT_TRUE(register_story_studio_commands(dispatcher, app_));
    // Builds the arguments as nested JSON, so the tuning passes through the command's own parsing
    // instead of being set on a C++ struct.
    const auto send = [&](const std::string& id, const nlohmann::json& tuning) {
        const nlohmann::json arguments{{"request",
                                        {{"render_id", id},
                                         {"title", "Tuned"},
                                         {"text", "Hello"},
                                         {"preset",
                                          {{"provider_id", "system_builtin"},
                                           {"model_id", "espeak-ng"},
                                           {"tuning", tuning}}}}}};
        return dispatcher.invoke("generate_create_speech_audio", "main", arguments);
    };
    const auto number = [](double value) {
        return nlohmann::json{{"kind", "number"}, {"value", value}};
    };
    const auto text = [](std::string value) {
        return nlohmann::json{{"kind", "text"}, {"value", value}};
    };
    using Tuning = settings::TtsVoiceTuningSettings;
    // Starts from default tuning and applies one change. As whole structs are compared later, a
    // case also fails if parsing touches a field it should have left alone.
    const auto with = [](auto change) {
        Tuning tuning;
        change(tuning);
        return tuning;
    };
    struct Case {
        std::string name;
        nlohmann::json tuning;
        Tuning expected;
        bool inline_prompt;
    };
    // When both speeds are sent, tempo_rate wins: 1.1 and 1.3 give 1.1. A blank style is dropped
    // and so does not count as an inline prompt, while "  warmly " is trimmed to "warmly" and
    // does.
    const std::vector<Case> cases{
        {"empty", nlohmann::json::object(), Tuning{}, false},
        {"rate alone", {{"rate", 1.3}}, with([](Tuning& t) { t.tempo_rate = 1.3f; }), false},
        {"tempo_rate over rate",
         {{"tempo_rate", 1.1}, {"rate", 1.3}},
         with([](Tuning& t) { t.tempo_rate = 1.1f; }),
         false},
        {"temperature as a number",
         {{"advanced_overrides", {{"temperature", number(0.9)}}}},
         with([](Tuning& t) {
             // A numeric temperature lands in two places, the randomness field and the override
             // map. The text case below fills only the map and keeps the value as a string.
             t.randomness = 0.9f;
             t.advanced_overrides["temperature"] = {0.9f};
         }),
         false},
        {"temperature as text",
         {{"advanced_overrides", {{"temperature", text("0.9")}}}},
         with([](Tuning& t) { t.advanced_overrides["temperature"] = {std::string("0.9")}; }),
         false},
        {"blank style", {{"style_instructions", " \t "}}, Tuning{}, false},
        {"style",
         {{"style_instructions", "  warmly "}},
         with([](Tuning& t) { t.style_instructions = "warmly"; }),
         true},
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const auto& c = cases[at];
        const std::string id = "tuned-" + std::to_string(at);
        const auto answered = send(id, c.tuning);
        ASSERT_TRUE(answered) << c.name << ": " << answered.error();
        // Events add up over the loop, so the case at index 0 waits for one and the case at index
        // 9 would wait for ten.
        ASSERT_TRUE(ended(at + 1)) << c.name;
        std::lock_guard lock(speech->mutex);
        ASSERT_EQ(speech->presets.size(), at + 1) << c.name;
        EXPECT_EQ(speech->presets.back().tuning, c.expected) << c.name;
        const auto items = load_story_audio_items();
        ASSERT_TRUE(items) << items.error();
        // Entries from earlier cases stay in the library, so the item is looked up by id, not
        // taken from the front.
        const auto filed = std::ranges::find(*items, id, &StoryAudioItem::id);
        ASSERT_NE(filed, items->end()) << c.name;
        EXPECT_EQ(filed->inline_prompt_used, c.inline_prompt) << c.name;
    }

    // An unknown kind of override is refused while the arguments are parsed. The message names the
    // command and the bad kind, and the counts below show that neither a render nor an event
    // followed.
    const auto refused =
        send("odd", {{"advanced_overrides", {{"temperature", {{"kind", "color"}, {"value", 1}}}}}});
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(
        "invalid args `request` for command `generate_create_speech_audio`: "))
        << refused.error();
    EXPECT_NE(refused.error().find("color"), std::string::npos) << refused.error();
    EXPECT_EQ(events_->count("story-audio-updated"), cases.size());
    EXPECT_EQ(speech->presets.size(), cases.size());
}

// A tag needs a closing bracket and something other than blanks inside. A blank pair does not end
// the search: "Say [ ] then (softly)" still counts because of the later parentheses. In "[[x]" the
// extra opening bracket does no harm.
TEST(CreateSpeechTags, FindsExpressionTags) {
    struct Case {
        std::string text;
        bool tagged;
    };
    for (const auto& c : std::vector<Case>{{"Say [sigh] it", true},
                                           {"Say [  ] it", false},
                                           {"Say [sigh it", false},
                                           {"Say (softly) it", true},
                                           {"Say [ ] then (softly)", true},
                                           {"Say [\u3000] it", false},
                                           {"[[x]", true},
                                           {"plain text", false}}) {
        EXPECT_EQ(has_expression_tag(c.text), c.tagged) << c.text;
    }
}

}  // namespace
}  // namespace wim_dax::story_studio
