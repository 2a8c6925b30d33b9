// The story studio's requests and library entries on their tables: the defaulted keys a reader
// may miss, the ones it may not, the value sets and the descriptions of the records the pages
// send and list.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/commands/story_studio.h"
#include "bindings/json/json_writer.h"
#include "settings/record_fields.h"
#include "story_studio/creative_audio/creative_audio_record_fields.h"
#include "story_studio/story_record_fields.h"

namespace wim_dax::bindings {
namespace {

using story_studio::StoryAudioEffectPreset;
using story_studio::StoryAudioItem;
using story_studio::StoryAudioKind;
using story_studio::StoryRenderRequest;
using test::read_text;

// The last test uses this list twice, for the golden text and for the command group, so a name
// added here must appear in both.
constexpr std::string_view kStoryTypeNames[] = {
    "StoryRenderRequest", "StoryCastMember",    "StoryAudioItem",
    "StoryAudioKind",     "StableAudio3Status",
};

// The five keys a render request cannot do without.
const std::string kRequiredRequest =
    R"({"render_id":"r1","title":"T","cast":[{"character_name":"Ann","preset_id":"p1"}],)"
    R"("script_text":"Ann: Hi","pause_ms_between_lines":250})";

// The eight keys a library entry cannot do without.
const std::string kRequiredItem =
    R"({"id":"s1","title":"T","script_text":"Ann: Hi","output_path":"/tmp/s1.wav",)"
    R"("created_at_ms":-5,"duration_ms":900,"line_count":1,"starred":true})";

// The parsed minimal request is also the yardstick for the cases below: an edit that should change
// nothing must read back equal to it.
TEST(StoryTypeShapes, ARequestOfTheFiveKeysTakesItsDefaults) {
    const auto read = read_text<StoryRenderRequest>(kRequiredRequest);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->project_id, std::nullopt);
    EXPECT_TRUE(read->line_instructions.empty());
    EXPECT_EQ(read->audio_effect, StoryAudioEffectPreset::Clean);
    EXPECT_EQ(write_json_value(*read)->at("audio_effect"), "clean");

    struct Case {
        std::string from;
        std::string to;
        std::string error;  // empty: read
    };
    // Each case replaces one piece of the minimal request. An empty replacement removes a key, and
    // the removed piece includes its comma so that the rest is still valid JSON. The null
    // project_id is the one edit that must be accepted, as an absent key and an explicit null mean
    // the same.
    const Case cases[] = {
        {R"("render_id":"r1",)", "", "missing field `render_id`"},
        {R"("pause_ms_between_lines":250)", R"("pause_ms_between_lines":250,"audio_effect":"loud")",
         "unknown variant `loud`"},
        {R"("pause_ms_between_lines":250)", R"("pause_ms_between_lines":250,"project_id":null)",
         ""},
        {R"("pause_ms_between_lines":250)",
         R"("pause_ms_between_lines":250,"line_instructions":[{"line_number":-1,)"
         R"("style_instructions":"soft"}])",
         "invalid value: integer `-1`, expected u32"},
        {R"("pause_ms_between_lines":250)",
         R"("pause_ms_between_lines":250,"line_instructions":[{"line_number":3}])",
         "missing field `style_instructions`"},
    };
    for (const auto& c : cases) {
        std::string text = kRequiredRequest;
        // The piece has to occur in the request exactly as written there. If the request's text
        // changes and a piece is no longer found, replace throws out_of_range and the test fails
        // loudly.
        text.replace(text.find(c.from), c.from.size(), c.to);
        const auto outcome = read_text<StoryRenderRequest>(text);
        if (c.error.empty()) {
            ASSERT_TRUE(outcome) << text << ": " << outcome.error();
            EXPECT_EQ(*outcome, *read);
            continue;
        }
        ASSERT_FALSE(outcome) << text;
        // Compares only the start of the message, leaving whatever the reader appends to it out of
        // the test.
        EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
    }
    // An empty instruction is still an instruction.
    const auto empty = read_text<story_studio::StoryLineInstructionOverride>(
        R"({"line_number":0,"style_instructions":""})");
    // Line number 0 is accepted here, whereas -1 was refused above: the reader's limit is the
    // unsigned range, not a count that starts at one.
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->style_instructions, "");
}

TEST(StoryTypeShapes, ALibraryEntryMayMissItsTwelveDefaultedKeys) {
    const auto read = read_text<StoryAudioItem>(kRequiredItem);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->kind, StoryAudioKind::StoryRender);
    // The creation time is signed, so a value before the epoch is kept and not refused or clamped.
    EXPECT_EQ(read->created_at_ms, -5);
    EXPECT_EQ(read->sound_mode, std::nullopt);
    const auto written = *write_json_value(*read);
    // Writing leaves no field out, even those the input lacked. The expected size comes from the
    // record's own table, so it follows when a field is added.
    EXPECT_EQ(written.size(), field_infos<StoryAudioItem>().size());
    EXPECT_EQ(written["kind"], "story_render");
    EXPECT_EQ(written["line_instructions"], nlohmann::ordered_json::array());
    // An unset optional is written as an explicit null, while the empty list above is written as
    // an empty array.
    EXPECT_EQ(written["clips_path"], nullptr);
    EXPECT_EQ(written["audio_effect"], "clean");
    // Reading the full text must give the same entry as the short one, so the written nulls, empty
    // arrays and default words are accepted as input too.
    EXPECT_EQ(read_text<StoryAudioItem>(written.dump()), read);

    // Starts from the complete text and removes one required key, which shows that having the
    // defaulted keys present does not make up for it.
    auto unstarred = written;
    unstarred.erase("starred");
    const auto refused = read_text<StoryAudioItem>(unstarred.dump());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("missing field `starred`")) << refused.error();

    struct Case {
        std::string word;
        std::optional<StoryAudioKind> kind;
    };
    // The wire words must read as their kinds, and the C++ spellings of the same kinds must be
    // refused.
    const Case kinds[] = {{"story_render", StoryAudioKind::StoryRender},
                          {"sound", StoryAudioKind::Sound},
                          {"StoryRender", std::nullopt},
                          {"Sound", std::nullopt}};
    for (const auto& c : kinds) {
        const auto kind = read_text<StoryAudioKind>("\"" + c.word + "\"");
        // A failed read is folded into an empty optional, so accepted and refused words share one
        // comparison.
        EXPECT_EQ(kind ? std::optional(*kind) : std::nullopt, c.kind) << c.word;
    }
}

TEST(StoryTypeShapes, CreativeAudioRecordsKeepTheirJson) {
    namespace creative = story_studio::creative_audio;
    // The whole dumped text is compared, so the order of the keys counts as well as their values.
    // Empty strings are written out and not left off.
    EXPECT_EQ(creative::to_json(creative::StableAudio3Status{}).dump(),
              R"({"installed":false,"sfx_ready":false,"ambience_ready":false,)"
              R"("music_ready":false,"runtime_path":"","message":""})");
    // Only the id and the modes are set, which leaves the other members at their defaults for the
    // checks below.
    const creative::CreativeAudioModelDescriptor model{
        .id = "m", .modes = {story_studio::StorySoundMode::Sfx}};
    const auto written = creative::to_json(model);
    // All 22 keys are written although two were set. A new field in the descriptor needs this
    // number raised.
    EXPECT_EQ(written.size(), 22u);
    EXPECT_EQ(written["source_kind"], "official_source");
    // The default is downloadable, even though Ready comes first among the described variants, so
    // it does not follow from the order of the enumeration.
    EXPECT_EQ(written["availability"], "downloadable");
    EXPECT_EQ(written["storage_location"], nullptr);
    EXPECT_EQ(written["unavailable_reason"], nullptr);
    EXPECT_EQ(written["modes"], nlohmann::ordered_json::array({"sfx"}));
    EXPECT_EQ(creative::to_json(creative::CreativeAudioModelCatalog{}).dump(),
              R"({"install_root":"","models":[]})");
}

TEST(StoryTypeShapes, DescriptionsEqualTheWrittenTables) {
    // Compares the rendering of the listed types as one text, so a change to a field or variant it
    // shows has to be made in the golden file too.
    EXPECT_EQ(test::described_text(kStoryTypeNames), test::golden_text("story_type_shapes.txt"));
    // The golden text says nothing about grouping, so a type could match it and still be absent
    // from the story studio's command group. Each name is looked up there separately.
    const auto grouped = test::grouped_names(app::ui_catalogue::types::kCommandsStoryStudioTypes);
    for (const auto name : kStoryTypeNames) {
        EXPECT_TRUE(grouped.contains(name)) << name;
    }
}

}  // namespace
}  // namespace wim_dax::bindings
