#include "command_frame/settings_frame/command_table.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wim_dax::command_frame::settings_frame {
namespace {

namespace declared = declarations;
using nlohmann::json;

TEST(DeclaredArguments, WireKeysAreTheDeclaredNamesInLowerCamelCase) {
    struct Case {
        std::string_view arguments;
        std::size_t index;
        std::string key;
    };
    const Case cases[] = {
        {"id; binding", 0, "id"},
        {"id; binding", 1, "binding"},
        {"session_id; wav_bytes; context", 1, "wavBytes"},
        {"session_id; wav_bytes; context", 2, "context"},
        {"file_path: string; wav_bytes: list<uint8>", 0, "filePath"},
        {"file_path: string; wav_bytes: list<uint8>", 1, "wavBytes"},
        {"min_words: size", 0, "minWords"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wire_key(c.arguments, c.index), c.key) << c.arguments << " at " << c.index;
    }
}

std::string call(const CommandEntry& entry, const json& arguments) {
    const auto answer = entry.second({.window = "main", .arguments = arguments});
    return answer ? answer->dump() : answer.error();
}

// Entries made from a declaration answer under its name and decode its keys, as the pages send
// them.
TEST(DeclaredArguments, EntriesTakeTheirNameAndKeysFromTheDeclaration) {
    const auto two =
        two_arguments<declared::convo_save_audio_capture, std::string, std::vector<std::uint8_t>>(
            [](std::string path, std::vector<std::uint8_t> bytes) {
                return std::expected<std::string, std::string>(path + ":" +
                                                               std::to_string(bytes.size()));
            });
    EXPECT_EQ(two.first, "convo_save_audio_capture");
    EXPECT_EQ(call(two, {{"filePath", "a.wav"}, {"wavBytes", {1, 2, 3}}}), "\"a.wav:3\"");
    EXPECT_NE(call(two, {{"file_path", "a.wav"}, {"wavBytes", {1}}}).find("filePath"),
              std::string::npos);

    const auto one = one_argument<declared::change_markdown_export_min_words_setting, std::size_t>(
        [](std::size_t) { return std::expected<void, std::string>(); });
    EXPECT_EQ(one.first, "change_markdown_export_min_words_setting");
    EXPECT_EQ(call(one, {{"minWords", 3}}), "null");
    EXPECT_NE(call(one, json::object()).find("minWords"), std::string::npos);
}

}  // namespace
}  // namespace wim_dax::command_frame::settings_frame
