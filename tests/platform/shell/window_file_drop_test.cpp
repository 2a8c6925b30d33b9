/*
 * Checks how the text of a dropped URI list becomes local file paths, and how those paths are sent
 * on as JSON with the pointer position.
 */
#include "platform/shell/window_file_drop.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::shell {
namespace {

struct UriListCase {
    // Also serves as the test's name through the generator below, so it must be unique and made of
    // letters and digits.
    const char* name;
    std::string list;
    std::vector<std::string> paths;
};

class WindowFileDrop : public testing::TestWithParam<UriListCase> {};

TEST_P(WindowFileDrop, TakesTheLocalPathsOfTheList) {
    EXPECT_EQ(local_paths_of_uri_list(GetParam().list), GetParam().paths);
}

// An entry counts when its scheme is file, in any letter case, and its host is empty or exactly
// localhost. Escapes are decoded in the path, so %2F turns into a slash, while a cut-off %2, %zz
// or %00 drops the whole entry. The expected text with the dash is split in two so that the 1 is
// not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    UriLists, WindowFileDrop,
    testing::Values(
        UriListCase{"OneFileWithCrLf", "file:///home/ana/take.wav\r\n", {"/home/ana/take.wav"}},
        UriListCase{"PercentDecoded",
                    "file:///home/ana/noisy%20memo%E2%80%931.wav",
                    {"/home/ana/noisy memo\xE2\x80\x93"
                     "1.wav"}},
        UriListCase{"SeveralInOrderWithCommentsAndBlanks",
                    "# dropped from the file manager\r\nfile:///a.pdf\r\n\r\n  file:///b.txt  \n",
                    {"/a.pdf", "/b.txt"}},
        UriListCase{"LocalhostAndTheShortFormNameThisComputer",
                    "file://localhost/x/one.md\nFILE://LOCALHOST/x/two.md\nfile:/x/three.md",
                    {"/x/one.md", "/x/two.md", "/x/three.md"}},
        UriListCase{"OtherHostsAndSchemesLeftOut",
                    "file://server/share/a.wav\nhttps://example.com/b.wav\nsmb://nas/c.wav\n"
                    "file://localhost.evil/d.wav\nfile:///kept.wav",
                    {"/kept.wav"}},
        UriListCase{"BrokenEscapesAndNulLeftOut",
                    "file:///bad%2\nfile:///bad%zz.wav\nfile:///nul%00.wav\nfile:///ok%2Fslash",
                    {"/ok/slash"}},
        UriListCase{"QueryAndFragmentAreNotTheName", "file:///a/b.pdf#page=2", {"/a/b.pdf"}},
        UriListCase{"RelativeAndEmptyLeftOut", "file:a.wav\nfile://\n\n", {}}),
    [](const testing::TestParamInfo<UriListCase>& info) { return info.param.name; });

TEST(WindowFileDropPayload, CarriesThePathsAndThePointerPosition) {
    // The whole number 40 comes out as 40.0 because positions are floating point.
    EXPECT_EQ(drag_payload({"/a.wav"}, 12.5, 40).dump(),
              R"({"paths":["/a.wav"],"position":{"x":12.5,"y":40.0}})");
}

}  // namespace
}  // namespace wim_dax::shell
