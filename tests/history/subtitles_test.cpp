/*
 * Renders the same segments as SRT and as WebVTT and compares both texts in full, blank lines
 * included.
 */
#include "history/subtitles.h"

#include <gtest/gtest.h>

namespace wim_dax::history::subtitles {
namespace {

TEST(Subtitles, RenderTheExactTexts) {
    struct Case {
        const char* name;
        std::vector<TimedSegment> segments;
        std::string srt;
        std::string vtt;
    };
    // Segments with empty text are dropped and SRT numbers count the cues written, so "three"
    // becomes cue 2; a text of one blank is kept. Hours run past 24 and past two digits: 3723004
    // ms is 01:02:03,004 and 360000000 ms is 100:00:00,000. An end before its start is written as
    // given. Without cues SRT is empty, while WebVTT still has its header.
    const std::vector<Case> cases = {
        {"empty", {}, "", "WEBVTT\n\n"},
        {"all empty", {{"", 0, 1}, {"", 2, 3}}, "", "WEBVTT\n\n"},
        {"first cue",
         {{"Hello", 0, 1500}},
         "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n",
         "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello\n\n"},
        {"gap in the middle",
         {{"one", 0, 1000}, {"", 1000, 2000}, {"three", 2000, 3000}},
         "1\n00:00:00,000 --> 00:00:01,000\none\n\n2\n00:00:02,000 --> 00:00:03,000\nthree\n\n",
         "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\none\n\n00:00:02.000 --> "
         "00:00:03.000\nthree\n\n"},
        {"long times",
         {{"late", 3723004, 360000000}, {"day", 86400000, 86400000}},
         "1\n01:02:03,004 --> 100:00:00,000\nlate\n\n2\n24:00:00,000 --> 24:00:00,000\nday\n\n",
         "WEBVTT\n\n01:02:03.004 --> 100:00:00.000\nlate\n\n24:00:00.000 --> "
         "24:00:00.000\nday\n\n"},
        {"backwards, a blank and a line feed",
         {{" ", 5000, 4000}, {"a\nb", 1, 2}},
         "1\n00:00:05,000 --> 00:00:04,000\n \n\n2\n00:00:00,001 --> 00:00:00,002\na\nb\n\n",
         "WEBVTT\n\n00:00:05.000 --> 00:00:04.000\n \n\n00:00:00.001 --> 00:00:00.002\na\nb\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_srt(c.segments), c.srt) << c.name;
        EXPECT_EQ(render_vtt(c.segments), c.vtt) << c.name;
    }
}

}  // namespace
}  // namespace wim_dax::history::subtitles
