// Page commands of the real wim_dax binary whose arguments name files as plain text: a NUL in
// any of them is refused before the command touches a file.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "support/file_bytes.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using PathArgumentsBridge = test_bridge::RunningAppSession;

// The file system takes a name cut at its NUL, so "made.desktop\0.wav" would make made.desktop.
TEST_F(PathArgumentsBridge, APathWithANulIsRefusedByEveryCommandThatTakesOne) {
    // talk.wav, notes.md and models really exist, so a command that cut its argument at the NUL
    // would find something to work on and give an answer other than the expected refusal.
    const fs::path root = home_.root();
    const fs::path talk = root / "talk.wav";
    fs::copy_file(test::speech_file("Keep this file."), talk);
    test::write_file(root / "notes.md", "# Notes\n\nWords.");
    fs::create_directories(root / "models");
    // Builds root/head, a NUL, then tail. cut("talk.wav", ".mp3") ends in .mp3 when read as a
    // whole string but names talk.wav to a C file call. The NUL is made with a counted constructor
    // because a "\0" literal would append nothing.
    const auto cut = [&](std::string_view head, std::string_view tail) {
        return (root / head).string() + std::string(1, '\0') + std::string(tail);
    };
    // `key` is the argument that the refusal must name. Where a command takes two paths, the other
    // one is the real talk.wav, so only the named argument can be at fault. The watch folder call
    // puts its NUL in the second element of a list, so checking the first alone would not do.
    const struct {
        const char* command;
        const char* key;
        json args;
    } calls[] = {
        {"play_story_audio", "path", {{"path", cut("talk.wav", ".mp3")}}},
        {"get_file_icon", "path", {{"path", cut("notes.md", ".desktop")}}},
        {"transcribe_file", "path", {{"path", cut("talk.wav", ".mp3")}}},
        {"clean_audio_file",
         "outputPath",
         {{"path", talk}, {"outputPath", cut("made.desktop", ".wav")}}},
        {"enhance_audio_file",
         "outputPath",
         {{"path", talk}, {"outputPath", cut("made.desktop", ".wav")}}},
        {"import_dictionary_file", "path", {{"path", cut("notes.md", ".txt")}}},
        {"read_reader_document", "sourcePath", {{"sourcePath", cut("notes.md", ".txt")}}},
        {"import_tts_voice_profile_sample",
         "sourcePath",
         {{"profileId", "p"}, {"sourcePath", cut("talk.wav", ".mp3")}}},
        {"get_audio_file_path", "fileName", {{"fileName", "talk.wav" + std::string(1, '\0')}}},
        {"change_external_script_path_setting", "path", {{"path", cut("notes.md", ".sh")}}},
        {"import_ocr_model_from_disk",
         "sourceDir",
         {{"catalogId", "x"}, {"sourceDir", cut("models", "x")}}},
        {"transcribe_watch_folder_files",
         "paths",
         {{"id", "x"}, {"paths", {talk, cut("talk.wav", ".mp3")}}}},
        {"convo_save_audio_capture",
         "filePath",
         {{"filePath", cut("made.desktop", ".wav")}, {"wavBytes", json::array()}}},
        {"export_reader_audio",
         "outputPath",
         {{"units", json::array()}, {"outputPath", cut("made.desktop", ".wav")}}},
    };
    start();
    int id = 0;
    for (const auto& c : calls) {
        SCOPED_TRACE(c.command);
        const json answer = invoke(++id, c.command, c.args);
        EXPECT_EQ(answer["status"], "error") << answer.dump();
        // The whole text is compared because the status proves little: ids such as "x" and "p"
        // could fail for reasons of their own. The exact message shows that the NUL was what
        // stopped the command.
        EXPECT_EQ(answer.value("error", ""),
                  std::string("invalid args `") + c.key + "` for command `" + c.command +
                      "`: The path contains a NUL character, which no file name can hold.");
    }
    // Four of the calls write to "made.desktop\0.wav"; had one reached the file system, the cut
    // name would now exist here.
    EXPECT_FALSE(fs::exists(root / "made.desktop")) << "no file was made";
    // The refused script path must not have been stored either. A missing key counts as null here.
    const json settings = invoke(++id, "get_app_settings");
    EXPECT_TRUE(settings["data"].value("external_script_path", json()).is_null())
        << settings.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::app
