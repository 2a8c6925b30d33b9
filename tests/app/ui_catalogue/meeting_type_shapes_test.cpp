// The meeting records on their tables: the session file's 18 keys read back equal, the detail's
// three, signed and unsigned numbers, the null first time stamp, the source and microphone ids,
// what registering the detail registers, and their descriptions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ui_catalogue/table_text.h"
#include "app/ui_catalogue/type_index.h"
#include "app/ui_catalogue/type_shapes.h"
#include "app/ui_catalogue/types/meeting_capture.h"
#include "app/ui_catalogue/types/meeting_capture/storage.h"
#include "bindings/json/json_writer.h"
#include "bindings/table_description.h"
#include "meeting_capture/meeting_json.h"
#include "meeting_capture/meeting_record_fields.h"

namespace wim_dax::bindings {
namespace {

using meeting_capture::MeetingSession;
using test::read_text;

// One list serves both the golden text and the group check at the end, so a type added to either
// meeting group has to be named here as well.
constexpr std::string_view kMeetingTypeNames[] = {
    "MeetingCapabilities", "MeetingSession", "MeetingDetail",     "MeetingSegment",
    "TrackStats",          "MeetingSource",  "MeetingMicrophone",
};

// The sample gives awkward values on purpose-built keys: text outside ASCII, a negative process id
// and a negative time stamp. Its numbers agree with each other: 2'939'520 received frames plus 480
// of silence make 2'940'000, which at 48'000 a second last 61.25 s, the 61'250 ms of duration_ms.
// The microphone track and the error are left unset so that the tests can see how defaults are
// written. The peak of 0.5 is exact in binary and survives a comparison by equality.
MeetingSession recorded_session() {
    return MeetingSession{.id = "20260101-120000-ab12",
                          .title = "Stand-up «weekly»",
                          .created_at = 1'767'268'800'000,
                          .state = "ready",
                          .system_source = "Firefox",
                          .system_process_id = -1,
                          .microphone_id = "alsa_input.usb-mic",
                          .include_microphone = true,
                          .sample_rate = 48'000,
                          .duration_ms = 61'250,
                          .dropped_buffers = 2,
                          .system = {.frames = 2'940'000,
                                     .received_frames = 2'939'520,
                                     .inserted_silence_frames = 480,
                                     .first_timestamp_us = -15,
                                     .source_sample_rates = {48'000, 44'100},
                                     .source_channel_counts = {2},
                                     .peak = 0.5F},
                          .transcript_ready = true,
                          .analysis_error = "Summary model is not installed.",
                          .backend = "pulse"};
}

TEST(MeetingTypeShapes, SessionFileReadsBackEqualWithEveryKey) {
    const auto session = recorded_session();
    const std::string text = meeting_capture::meeting_session_text(session);
    // The session file is the table's declared form with indentation, so both writers have to
    // agree down to the white space.
    EXPECT_EQ(text, *write_json_text(session, JsonForm::Declared, JsonLayout::Indented));
    const auto parsed = nlohmann::ordered_json::parse(text);
    // The count comes from the field table, so a key left out because its value is null or empty
    // fails here. It is an ASSERT because the lines below index a const nlohmann object, where
    // operator[] requires the key to be present.
    ASSERT_EQ(parsed.size(), field_infos<MeetingSession>().size());
    EXPECT_EQ(parsed["system_process_id"], -1);
    EXPECT_EQ(parsed["error"], nullptr);
    EXPECT_EQ(parsed["microphone"]["first_timestamp_us"], nullptr);
    // A track without any recorded rates writes an empty list, not null, unlike its missing time
    // stamp.
    EXPECT_EQ(parsed["microphone"]["source_sample_rates"], nlohmann::ordered_json::array());
    EXPECT_EQ(meeting_capture::parse_meeting_session(text), session);
    EXPECT_EQ(meeting_capture::to_json(session), *write_json_value(session));
}

TEST(MeetingTypeShapes, NumbersKeepTheirSignsAndIdsTheirKinds) {
    // A valid session is the starting point; each case below spoils a single key of it.
    const auto written = *write_json_value(recorded_session());
    struct Case {
        std::string key;
        nlohmann::ordered_json value;
        std::string error;
    };
    // The first two keys are unsigned and refuse -1, while system_process_id is signed and carries
    // -1 in the sample itself. Its limit is on the other side: 2'147'483'648 is 2^31, one more
    // than an i32 can hold. The backend is plain text, so null is a wrong type and does not stand
    // for empty.
    const Case cases[] = {
        {"sample_rate", -1, "invalid value: integer `-1`, expected u32"},
        {"duration_ms", -1, "invalid value: integer `-1`, expected u64"},
        {"system_process_id", 2'147'483'648LL, "invalid value: integer `2147483648`, expected i32"},
        {"backend", nullptr, "invalid type: null, expected a string"},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so an earlier bad value cannot cause a later refusal.
        auto changed = written;
        changed[c.key] = c.value;
        const auto read = read_text<MeetingSession>(changed.dump());
        ASSERT_FALSE(read) << c.key;
        // Only the beginning of the message is compared, which leaves whatever the reader appends
        // to it free to change.
        EXPECT_TRUE(read.error().starts_with(c.error)) << read.error();
    }
    // Leaving the key out is refused just as null was: backend has no default to fall back on.
    auto without_backend = written;
    without_backend.erase("backend");
    EXPECT_FALSE(read_text<MeetingSession>(without_backend.dump()));

    // The two ids differ in kind: a source has a number, a microphone has text, which may be
    // empty. An unset bundle_id is written as empty text and keeps its key.
    EXPECT_EQ(*write_json_text(meeting_capture::MeetingSource{.id = 4242, .name = "Firefox"}),
              R"({"id":4242,"name":"Firefox","bundle_id":""})");
    EXPECT_EQ(*write_json_text(meeting_capture::MeetingMicrophone{.id = "", .name = "Mic"}),
              R"({"id":"","name":"Mic"})");
    // Neither kind is converted into the other: quoted digits are not taken as a number, nor is 0
    // taken as text.
    EXPECT_FALSE(read_text<meeting_capture::MeetingSource>(R"({"id":"4242","name":"",)"
                                                           R"("bundle_id":""})"));
    EXPECT_FALSE(read_text<meeting_capture::MeetingMicrophone>(R"({"id":0,"name":""})"));
}

TEST(MeetingTypeShapes, DetailCarriesThreeKeysAroundTheWholeSession) {
    // The segment is filled by position, its second value being the end_ms read below. No summary
    // is given, which is why that key is expected as null.
    const meeting_capture::MeetingDetail detail{.session = recorded_session(),
                                                .segments = {{0, 1'500, "Speaker 1", "Hello."}}};
    const auto written = meeting_capture::to_json(detail);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written["session"].size(), field_infos<MeetingSession>().size());
    EXPECT_EQ(written["summary"], nullptr);
    EXPECT_EQ(written["segments"][0]["end_ms"], 1'500);
    EXPECT_EQ(read_text<meeting_capture::MeetingDetail>(written.dump())->session, detail.session);

    // Describing the detail alone registers what it reaches, the track statistics under their
    // own module.
    TypeRegistry registry;
    // The registry is empty before this call, so whatever the lookups below find was put there by
    // describing the detail.
    ASSERT_TRUE(describe_type(*app::ui_catalogue::type_index().find("MeetingDetail"), registry,
                              app::ui_catalogue::type_index()));
    for (const auto* key :
         {"wim_dax::meeting_capture::MeetingDetail", "wim_dax::meeting_capture::MeetingSession",
          "wim_dax::meeting_capture::storage::TrackStats",
          "wim_dax::meeting_capture::MeetingSegment"}) {
        EXPECT_NE(registry.find(key), nullptr) << key;
    }
}

TEST(MeetingTypeShapes, DescriptionsEqualTheWrittenTables) {
    EXPECT_EQ(test::described_text(kMeetingTypeNames),
              test::golden_text("meeting_type_shapes.txt"));
    // Both groups are merged into one set and compared for equality, so a type missing from the
    // groups fails as surely as one missing from the list above.
    EXPECT_EQ(
        test::grouped_names(app::ui_catalogue::types::kMeetingCaptureTypes,
                            app::ui_catalogue::types::kMeetingCaptureStorageTypes),
        std::set<std::string_view>(std::begin(kMeetingTypeNames), std::end(kMeetingTypeNames)));
}

}  // namespace
}  // namespace wim_dax::bindings
