// A file's result says how many stretches of the recording could not be transcribed, whose
// places its transcript marks; a result heard whole says nothing of the kind.
#include <gtest/gtest.h>

#include "file_transcription/transcription_json.h"
#include "stt/engines/undecoded_stretch.h"

namespace wim_dax::file_transcription {
namespace {

// `text` is the whole transcript; the count in `notice` must be worked out from the marker
// sentences inside it, as nothing else is passed.
struct NoticeCase {
    const char* name;
    std::string text;
    const char* notice;  // nullptr: none
};

class UndecodedNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(UndecodedNotice, CountsTheMarkedStretches) {
    const auto json = transcription_file_result_json({.text = GetParam().text});
    // The key must be absent altogether when nothing was missed; a null or empty notice would fail
    // here.
    if (GetParam().notice == nullptr) {
        EXPECT_FALSE(json.contains("notice")) << json.dump();
    } else {
        EXPECT_EQ(json.at("notice"), GetParam().notice);
    }
}

// The arguments are hundredths of a second: 61200 is 612 s, or 10:12, and 370000 is 3700 s, or
// 1:01:40.
const std::string kFirst = stt::engines::undecoded_stretch_sentence(61200, 64200);
const std::string kLater = stt::engines::undecoded_stretch_sentence(370000, 373000);

// The markers stand in the middle, at the start and at the end of the text, and the two counts
// cover both singular and plural. The lambda names each case, so names must keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndecodedNotice,
    ::testing::Values(
        NoticeCase{"heard_whole", "Ask not what your country can do for you.", nullptr},
        NoticeCase{"one", "Ask not. " + kFirst + " Ask what you can do.",
                   "1 stretch of the recording could not be transcribed; the transcript says "
                   "where."},
        NoticeCase{"two", kFirst + " Then. " + kLater,
                   "2 stretches of the recording could not be transcribed; the transcript says "
                   "where."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UndecodedStretchSentence, SaysWhereInMinutesOrHours) {
    EXPECT_EQ(kFirst, "The recording could not be transcribed from 10:12 to 10:42.");
    EXPECT_EQ(kLater, "The recording could not be transcribed from 1:01:40 to 1:02:10.");
}

}  // namespace
}  // namespace wim_dax::file_transcription
