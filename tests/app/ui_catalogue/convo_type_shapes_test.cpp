// The conversation records on their tables: the three modes, a turn without audio, a fresh
// session, the capture status, and their descriptions.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/convo.h"
#include "bindings/json/json_writer.h"
#include "convo/convo_record_fields.h"

namespace wim_dax::bindings {
namespace {

using convo::ConvoMode;
using test::read_text;

// This one list feeds both the golden description and the group comparison at the end, so a type
// added to kConvoTypes must be added here as well.
constexpr std::string_view kConvoTypeNames[] = {
    "ConvoAvailability",    "ConvoMode",         "ConvoContextItem",      "ConvoAudioCaptureStatus",
    "SettingsCatalogEntry", "ConvoTurnResponse", "ConvoActionSuggestion", "ConvoSessionState",
    "ConvoTranscriptItem",
};

TEST(ConvoTypeShapes, ModesAreExactlyTheThreeSnakeCaseNames) {
    struct Case {
        std::string word;
        std::optional<ConvoMode> mode;
    };
    // Three spellings map to a mode and three expect a refusal. The refused ones differ from a
    // valid name only in case or separator, so "settings-coach" must not be folded into
    // "settings_coach".
    const Case cases[] = {
        {"selection", ConvoMode::Selection},        {"settings_coach", ConvoMode::SettingsCoach},
        {"files_context", ConvoMode::FilesContext}, {"SettingsCoach", std::nullopt},
        {"settings-coach", std::nullopt},           {"Selection", std::nullopt}};
    for (const auto& c : cases) {
        const auto read = read_text<ConvoMode>("\"" + c.word + "\"");
        // A refused word is turned into an empty optional, so accepted and refused cases are
        // compared with the table by the same line.
        EXPECT_EQ(read ? std::optional(*read) : std::nullopt, c.mode) << c.word;
        // The command argument is read by the same names with the same refusal.
        const auto named = convo::convo_mode_from_name(c.word);
        EXPECT_EQ(named ? std::optional(*named) : std::nullopt, c.mode) << c.word;
        // The JSON refusal must begin with the whole message of the name lookup. It may carry more
        // text after that, which is why the two are not compared for equality.
        if (!c.mode) {
            EXPECT_TRUE(read.error().starts_with(named.error())) << read.error();
        }
    }
}

TEST(ConvoTypeShapes, ATurnWithoutAudioAndAFreshSessionCarryEveryKey) {
    // Only two fields are set. The texts left out must still appear on the wire as null, and the
    // action list as an empty array.
    const convo::ConvoTurnResponse turn{.assistant_text = "Hi", .session_id = "s1"};
    EXPECT_EQ(convo::to_json(turn).dump(),
              R"({"user_text":null,"assistant_text":"Hi","audio_base64":null,"session_id":"s1",)"
              R"("suggested_actions":[]})");
    // With only the id given, the other values come from the defaults of the record: selection
    // mode and speak_replies true. Changing a default changes this text.
    EXPECT_EQ(convo::to_json(convo::ConvoSessionState{.session_id = "s1"}).dump(),
              R"({"session_id":"s1","mode":"selection","transcript":[],)"
              R"("context_description":"","voice_id":"","speak_replies":true,)"
              R"("context_items":[],"suggested_actions":[]})");
    // Leaving out audio_base64 and user_text is accepted on input, although the writer puts both
    // keys out.
    const auto lean =
        read_text<convo::ConvoTurnResponse>(R"({"assistant_text":"Hi","session_id":"s1",)"
                                            R"("suggested_actions":[]})");
    ASSERT_TRUE(lean) << lean.error();
    EXPECT_EQ(lean->audio_base64, std::nullopt);
    // Lists get no such leniency. Every other key of the session is present, so the refusal can
    // only be about suggested_actions.
    const auto listless = read_text<convo::ConvoSessionState>(
        R"({"session_id":"s","mode":"selection","transcript":[],"context_description":"",)"
        R"("voice_id":"","speak_replies":false,"context_items":[]})");
    ASSERT_FALSE(listless);
    EXPECT_TRUE(listless.error().starts_with("missing field `suggested_actions`"))
        << listless.error();
}

TEST(ConvoTypeShapes, CaptureStatusIsNeverNull) {
    EXPECT_EQ(convo::to_json(convo::ConvoAudioCaptureStatus{}).dump(), R"({"capturing":false})");
    EXPECT_FALSE(read_text<convo::ConvoAudioCaptureStatus>(R"({"capturing":null})"));
    EXPECT_FALSE(read_text<convo::ConvoAudioCaptureStatus>("{}"));
    // The count is unsigned. A value of -1 has to be refused by the reader and not wrap round to a
    // huge size.
    const auto item = read_text<convo::ConvoContextItem>(
        R"({"id":"c","label":"l","source_type":"file","content":"x","char_count":-1})");
    ASSERT_FALSE(item);
    EXPECT_TRUE(item.error().starts_with("invalid value: integer `-1`, expected usize"))
        << item.error();
}

TEST(ConvoTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kConvoTypeNames), test::golden_text("convo_type_shapes.txt"));
    // The comparison is between sets, so the order of the names does not matter, but a missing or
    // an extra name fails.
    EXPECT_EQ(test::grouped_names(app::ui_catalogue::types::kConvoTypes),
              std::set<std::string_view>(std::begin(kConvoTypeNames), std::end(kConvoTypeNames)));
}

}  // namespace
}  // namespace wim_dax::bindings
