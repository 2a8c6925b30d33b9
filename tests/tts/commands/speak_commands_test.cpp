// The speak commands and voice previews called through the dispatcher as the pages call them,
// over a core that records what it was asked to speak.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/setting_commands_fixture.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "speech_core_fake.h"
#include "tts/commands/speak_commands.h"
#include "tts/commands/tts_commands.h"

namespace wim_dax::tts::commands {
namespace {

using nlohmann::json;

// Rows differ by id alone unless a test names another provider; label and model stay fixed, so a
// test that looks at the chosen preset has to compare the id.
settings::TtsVoicePreset saved_preset(std::string id, std::string provider = "kokoro") {
    return {.id = std::move(id),
            .label = "Saved",
            .provider_id = std::move(provider),
            .model_id = "kokoro-82m"};
}

// Registers the real commands on the dispatcher with the recording core behind them, so a call
// runs argument reading, checks and request building but no speech. Both suite names below are
// aliases of this class and share its set-up and its check at the end.
class SpeechCommandsTest : public ::wim_dax::commands::test::SettingCommandsTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(register_tts_commands(dispatcher_, core_, settings_, events_,
                                          std::make_shared<threads::TaskGroup>())
                        .has_value());
        // The active preset is the second one on purpose: an answer of p2 shows that the active id
        // was followed, while p1 shows a fallback to the first saved preset. The selected provider
        // differs from the provider of both presets, so a preset built from the selection can be
        // told apart too.
        change([](settings::AppSettings& s) {
            settings::field::selected_tts_provider_id(s) = "system_builtin";
            settings::field::tts_voice_presets(s) = {saved_preset("p1"), saved_preset("p2")};
            settings::field::tts_active_preset_id(s) = "p2";
        });
        // Taken after the change above, so the presets written by the set-up do not count as a
        // write by a command.
        file_before_ = file_text();
    }
    // Speaking and previews never write the settings.
    void TearDown() override {
        // A test that changes the settings itself must take file_before_ again afterwards, or this
        // comparison fails although no command wrote anything.
        EXPECT_EQ(file_text(), file_before_);
        EXPECT_TRUE(setting_events().empty());
    }

    // The fake keeps a reference to settings_, which belongs to the base fixture and so is built
    // before this member and destroyed after it.
    FakeSpeechCore core_{settings_};
    std::string file_before_;
};

using SpeakCommands = SpeechCommandsTest;
using VoicePreviews = SpeechCommandsTest;

// The rows pin what is passed on untouched and what is tidied. Text keeps its outer spaces, while
// the preset id " p1 " arrives as "p1". An unknown id such as "nobody" is still queued, because
// this command leaves looking it up to the core. A missing or null rememberLastOutput counts as
// false.
TEST_F(SpeakCommands, EachCommandFillsItsRequestAndNamesItsThread) {
    const struct {
        const char* name;
        json arguments;
        std::string thread;
        std::optional<std::string> voice;
        std::optional<std::string> preset_id;
        bool remember;
    } cases[] = {
        {"tts_speak",
         {{"text", " Hi "},
          {"locale", "de"},
          {"preferredVoiceId", "v1"},
          {"trigger", "preview_modal"}},
         "tts-command-speak",
         "v1",
         std::nullopt,
         false},
        {"tts_speak",
         {{"text", "Hi"},
          {"locale", "de"},
          {"trigger", "preview_modal"},
          {"rememberLastOutput", true}},
         "tts-command-speak",
         std::nullopt,
         std::nullopt,
         true},
        {"tts_speak_with_preset",
         {{"text", " Hi "}, {"locale", "de"}, {"presetId", " p1 "}, {"trigger", "preview_modal"}},
         "tts-command-speak-preset",
         std::nullopt,
         "p1",
         false},
        {"tts_speak_with_preset",
         {{"text", " Hi "},
          {"locale", "de"},
          {"presetId", "nobody"},
          {"trigger", "preview_modal"},
          {"rememberLastOutput", nullptr}},
         "tts-command-speak-preset",
         std::nullopt,
         "nobody",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        // The fake's list grows across rows, so each row compares with the count before its own
        // call; exactly one more means the command asked the core once.
        const auto before = core_.spoken().size();
        const auto answer = call(c.name, c.arguments);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ(*answer, nullptr);
        // A copy held in a local: the references bound from its last element stay valid until the
        // end of the row, which they would not if taken from a temporary.
        const auto spoken = core_.spoken();
        ASSERT_EQ(spoken.size(), before + 1);
        const auto& [request, thread] = spoken.back();
        EXPECT_EQ(thread, c.thread);
        EXPECT_EQ(request.text, c.arguments["text"].get<std::string>());
        EXPECT_EQ(request.locale, "de");
        EXPECT_EQ(request.preferred_voice_id, c.voice);
        EXPECT_EQ(request.preset_id, c.preset_id);
        // These commands hand over an id at most, never a resolved preset; the reader command
        // below does the opposite.
        EXPECT_FALSE(request.preset.has_value());
        EXPECT_EQ(request.trigger, "preview_modal");
        EXPECT_EQ(request.remember_last_output, c.remember);
    }
}

// Reader speech resolves the preset before queuing and puts the playback rate into its tempo, held
// between 0.5 and 2: 0.25 becomes 0.5, 3 becomes 2 and 1.3 stays. A blank or null preset id means
// the active preset; if the active id "gone" matches none, the first saved one is used.
TEST_F(SpeakCommands, ReaderSpeechClampsTheRateAndResolvesItsPreset) {
    std::string euros;
    // Each euro sign takes three bytes in UTF-8, so this text has 24000 bytes but 8000 characters.
    // Its row passes only if the length limit counts characters.
    for (int i = 0; i < 8000; ++i) {
        euros += "\u20ac";
    }
    const struct {
        json arguments;
        std::optional<std::string> active;  // the active id of the settings
        bool none_saved;
        std::string preset;  // the preset spoken with
        float tempo;
    } cases[] = {
        {{{"text", "Hi"}, {"playbackRate", 0.25}}, "p2", false, "p2", 0.5f},
        {{{"text", "Hi"}, {"playbackRate", 3}}, "p2", false, "p2", 2.0f},
        {{{"text", "Hi"}, {"playbackRate", 1.3}, {"presetId", "p1"}}, "p2", false, "p1", 1.3f},
        {{{"text", "Hi"}, {"presetId", "   "}}, "p2", false, "p2", 1.0f},
        {{{"text", "Hi"}, {"presetId", nullptr}}, "gone", false, "p1", 1.0f},
        {{{"text", std::string(8000, 'a')}}, "p2", false, "p2", 1.0f},
        {{{"text", euros}}, "p2", false, "p2", 1.0f},
        {{{"text", "Hi"}, {"playbackRate", 1.5}}, std::nullopt, true, "", 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump().substr(0, 80));
        // Settings carry over from row to row, and clearing the presets is not undone, so the row
        // with none saved has to stay last.
        change([&](settings::AppSettings& s) {
            settings::field::tts_active_preset_id(s) = c.active;
            if (c.none_saved) {
                settings::field::tts_voice_presets(s).clear();
            }
        });
        // The change above rewrote the settings, so the state that TearDown compares with is taken
        // anew for each row.
        file_before_ = file_text();
        const auto before = core_.spoken().size();
        auto arguments = c.arguments;
        arguments["trigger"] = "reader_document";
        const auto answer = call("tts_speak_reader", arguments);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        const auto spoken = core_.spoken();
        ASSERT_EQ(spoken.size(), before + 1);
        const auto& [request, thread] = spoken.back();
        EXPECT_EQ(thread, "tts-command-reader-speak");
        EXPECT_EQ(request.trigger, "reader_document");
        // The preset travels by value, so no id is left for the core to look up a second time.
        EXPECT_FALSE(request.preset_id.has_value());
        EXPECT_FALSE(request.preferred_voice_id.has_value());
        ASSERT_TRUE(request.preset.has_value());
        if (c.none_saved) {
            // With nothing saved the preset comes from the selected provider; it has no saved id
            // to compare, so the provider is checked instead.
            EXPECT_EQ(request.preset->provider_id, "system_builtin");
        } else {
            EXPECT_EQ(request.preset->id, c.preset);
        }
        EXPECT_FLOAT_EQ(request.preset->tuning.tempo_rate, c.tempo);
    }
}

// Each row must fail before the core is reached. 8001 characters is one past the limit accepted
// above. 1e39 is a finite double but exceeds the largest float, about 3.4e38, so it must be
// refused rather than clamped to 2. A blank preset id and a missing one give different texts.
TEST_F(SpeakCommands, RefusalsComeBeforeAnythingIsQueued) {
    const struct {
        const char* name;
        json arguments;
        std::string error;
    } cases[] = {
        {"tts_speak_with_preset",
         {{"text", "Hi"}, {"presetId", "   "}},
         "A voice preset is required for Reader playback."},
        {"tts_speak_reader",
         {{"text", "Hi"}, {"playbackRate", 1e39}},
         "Reader playback speed must be a finite number."},
        {"tts_speak_reader",
         {{"text", std::string(8001, 'a')}},
         "A reading part is too long to synthesize (8001 characters); the limit is 8000."},
        {"tts_speak_reader",
         {{"text", "Hi"}, {"presetId", "x"}},
         "Unknown Reader voice preset 'x'."},
        {"tts_speak",
         {{"locale", "de"}},
         "invalid args `text` for command `tts_speak`: command tts_speak missing required key "
         "text"},
        {"tts_speak_with_preset",
         {{"text", "Hi"}},
         "invalid args `presetId` for command `tts_speak_with_preset`: command "
         "tts_speak_with_preset missing required key presetId"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const auto answer = call(c.name, c.arguments);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), c.error);
    }
    // Checked once after all rows, since a single queued request from any of them would remain in
    // the list.
    EXPECT_TRUE(core_.spoken().empty());
}

TEST_F(SpeakCommands, TheCoreFailureIsAnsweredUnchangedAndStopNeverQueues) {
    // The fake records a request before it answers, so this failing call still counts as one
    // spoken request at the end of the test.
    core_.set_answer(std::unexpected(std::string("Stop recording before playing speech output.")));
    const auto answer = call("tts_speak", {{"text", "Hi"}});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "Stop recording before playing speech output.");

    const auto stopped = call("tts_stop", json::object());
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, nullptr);
    EXPECT_EQ(core_.stops(), 1);
    // The one entry is the failed speak above; stopping added none.
    EXPECT_EQ(core_.spoken().size(), 1u);
}

TEST_F(VoicePreviews, EachPreviewSpeaksItsSampleWithItsTriggerAndThread) {
    // Pins the length of the sample sentence, so an accidental edit shows up here.
    EXPECT_EQ(kDefaultPreviewText.size(), 127u);
    // A null, blank or missing preview text falls back to the sample sentence, and " Hello " is
    // trimmed. The preset id " p1" keeps its space here, unlike in tts_speak_with_preset.
    const struct {
        const char* name;
        json arguments;
        std::string text;
        std::string trigger;
        std::optional<std::string> voice;
        std::optional<std::string> preset_id;
    } cases[] = {
        {"preview_tts_voice",
         {{"voiceId", "af_bella"}, {"previewText", nullptr}},
         std::string(kDefaultPreviewText),
         "preview_tts_voice",
         "af_bella",
         std::nullopt},
        {"preview_tts_voice",
         {{"previewText", "   "}},
         std::string(kDefaultPreviewText),
         "preview_tts_voice",
         std::nullopt,
         std::nullopt},
        {"preview_tts_voice_preset",
         {{"presetId", " p1"}, {"previewText", " Hello "}},
         "Hello",
         "preview_tts_voice_preset",
         std::nullopt,
         " p1"},
    };
    // Matched to the cases by index, so a new case needs its thread name added at the same
    // position.
    const std::string threads[] = {"tts-command-preview-voice", "tts-command-preview-voice",
                                   "tts-command-preview-preset"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.arguments.dump());
        const auto answer = call(c.name, c.arguments);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        const auto spoken = core_.spoken();
        const auto& [request, thread] = spoken.back();
        EXPECT_EQ(thread, threads[i]);
        EXPECT_EQ(request.text, c.text);
        EXPECT_EQ(request.trigger, c.trigger);
        EXPECT_EQ(request.preferred_voice_id, c.voice);
        EXPECT_EQ(request.preset_id, c.preset_id);
        EXPECT_FALSE(request.locale.has_value());
        EXPECT_FALSE(request.remember_last_output);
    }
}

// The draft goes through the same tidying as a saved preset: outer spaces are cut, a null label
// becomes the voice id, tempo 5 is lowered to 2, exaggeration 1.5 to 1, and blank style
// instructions become none.
TEST_F(VoicePreviews, ADraftIsHeardAsSavingWouldStoreIt) {
    json input{{"label", nullptr},
               {"provider_id", " kokoro "},
               {"model_id", "kokoro-82m"},
               {"voice_id", "af_bella"},
               {"voice_profile_id", nullptr},
               {"voice_label_snapshot", nullptr},
               {"locale_snapshot", " en-US "},
               {"tuning",
                {{"tempo_rate", 5},
                 {"expressiveness", 0.5},
                 {"exaggeration", 1.5},
                 {"randomness", 0.7},
                 {"guidance", 0.5},
                 {"stability", 0.5},
                 {"repetition_penalty", 1.2},
                 {"style_instructions", "  "},
                 {"advanced_overrides", json::object()}}}};
    const auto answer = call("preview_tts_voice_preset_draft", {{"input", input}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const auto spoken = core_.spoken();
    const auto& [request, thread] = spoken.back();
    EXPECT_EQ(thread, "tts-command-preview-draft");
    EXPECT_EQ(request.trigger, "preview_tts_voice_preset_draft");
    EXPECT_EQ(request.text, kDefaultPreviewText);
    ASSERT_TRUE(request.preset.has_value());
    EXPECT_EQ(request.preset->provider_id, "kokoro");
    EXPECT_EQ(request.preset->label, "af_bella");
    EXPECT_EQ(request.preset->locale_snapshot, "en-US");
    // The id is made up for the draft, so the test can rely on its prefix alone.
    EXPECT_TRUE(request.preset->id.starts_with("tts-preset-"));
    EXPECT_FLOAT_EQ(request.preset->tuning.tempo_rate, 2.0f);
    EXPECT_FLOAT_EQ(request.preset->tuning.exaggeration, 1.0f);
    EXPECT_FALSE(request.preset->tuning.style_instructions.has_value());

    // Counted after the accepted draft, so the comparison at the end covers just the two refused
    // ones.
    const auto count = core_.spoken().size();
    for (const auto& [key, error] :
         {std::pair{"provider_id", "A TTS provider is required for voice presets."},
          std::pair{"model_id", "A TTS model is required for voice presets."}}) {
        // A fresh copy per row keeps the other key valid, so each error can come from one blank
        // field only.
        auto blank = input;
        blank[key] = "   ";
        const auto refused = call("preview_tts_voice_preset_draft", {{"input", blank}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), error);
    }
    EXPECT_EQ(core_.spoken().size(), count);
}

}  // namespace
}  // namespace wim_dax::tts::commands
