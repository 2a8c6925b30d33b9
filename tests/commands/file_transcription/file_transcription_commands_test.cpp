// The file-transcription page's commands through the router: transcribe_file with the
// settings' models, and the subtitle exports against golden files.
#include <gtest/gtest.h>

#include "commands/file_transcription/file_transcription_commands.h"
#include "commands/setting_commands_fixture.h"
#include "file_transcription/media_fixture.h"
#include "history/history_manager.h"
#include "settings/field/file_transcription_asr_model_id.h"
#include "settings/field/file_transcription_diarization_model_id.h"
#include "settings/field/file_transcription_emotion_model_id.h"
#include "settings/field/selected_model.h"
#include "stt/manager_harness.h"
#include "support/build_paths.h"

namespace wim_dax::commands::file_transcription {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reports success for each step without starting a process, so a transcription can run in the test
// with the scripted engine alone.
class NoSidecar final : public stt::SidecarManager {
public:
    stt::SpeechBackend speech_backend() const override { return stt::SpeechBackend::MlxAudio; }
    std::expected<void, std::string> free_sidecar_port(std::uint16_t) override { return {}; }
    std::expected<void, std::string> ensure_mlx_audio_running() override { return {}; }
    std::expected<void, std::string> start_mlx_audio() override { return {}; }
    std::expected<void, std::string> start_speech_runtime() override { return {}; }
};

// Wires the commands to a scripted speech engine, a real history and a real correction store in
// the test's home.
class FileTranscriptionCommandsTest : public test::SettingCommandsTest {
protected:
    void SetUp() override {
        change([](auto& s) { settings::field::selected_model(s) = "whisper-small"; });
        // An aliasing pointer with an empty owner: it points at the base fixture's settings_ but
        // never deletes it. That object outlives the handle, because members of this class are
        // destroyed before those of the base.
        settings_handle_ =
            std::shared_ptr<settings::SettingsService>(std::shared_ptr<void>(), &settings_);
        history_ = std::make_shared<history::HistoryManager>(
            std::move(*history::HistoryManager::create({.settings = &settings_})));
        // The engine gives its times in seconds; the command answers in milliseconds, so 0.5 must
        // appear as 500.
        engines_.loader->engines->set({.text = "hello there",
                                       .segments = std::vector<stt::engines::TranscriptionSegment>{
                                           {0.0f, 0.5f, "hello"}, {0.5f, 1.0f, "there"}}});
        auto services = std::make_shared<FileTranscriptionCommandServices>();
        services->transcription = {
            .settings = settings_handle_,
            .main = std::make_shared<stt::TranscriptionManager>(engines_.manager()),
            .history = history_};
        services->sidecar_manager = std::make_shared<NoSidecar>();
        services->correction_store = *correction_tracker::CorrectionStore::open(home_.data_dir());
        // The fixture shares this object with the commands, so a test can take a service away
        // after registration and the next call sees it missing.
        services_ = services;
        ASSERT_TRUE(register_file_transcription_commands(dispatcher_, services_));
    }

    stt::testing::ManagerHarness engines_;
    std::shared_ptr<settings::SettingsService> settings_handle_;
    std::shared_ptr<history::HistoryManager> history_;
    std::shared_ptr<FileTranscriptionCommandServices> services_;
};

TEST_F(FileTranscriptionCommandsTest, TranscribeFileCommandSavesCorrectedModelIdsFirst) {
    change([](auto& s) {
        // The first two ids name models that do not exist, so the command has to replace them. The
        // emotion id is the choice for none, which is why the answer carries a null emotion.
        settings::field::file_transcription_asr_model_id(s) = "deleted-asr";
        settings::field::file_transcription_diarization_model_id(s) = "deleted-diarizer";
        settings::field::file_transcription_emotion_model_id(s) = "no_emotion";
    });
    const auto result =
        ok("transcribe_file", {{"path", wim_dax::file_transcription::testing::speech_wav()}});
    // The exact text fixes the key order and shows that an empty speaker list is sent as an empty
    // array.
    EXPECT_EQ(result.dump(),
              R"({"text":"hello there","segments":[{"start_ms":0,"end_ms":500,"text":"hello"},)"
              R"({"start_ms":500,"end_ms":1000,"text":"there"}],"speaker_segments":[],)"
              R"("emotion":null})");
    // The replacements are read from the saved settings, not from the answer, which shows that the
    // correction was stored and not just used for this one run.
    EXPECT_EQ(stored()["file_transcription_asr_model_id"], "current_dictation_engine");
    EXPECT_EQ(stored()["file_transcription_diarization_model_id"], "no_speaker_labels");
}

TEST_F(FileTranscriptionCommandsTest, TranscribeFileCommandRefusals) {
    // Without a path the call is refused while its arguments are read, before a file is touched.
    const auto missing = call("transcribe_file", json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "invalid args `path` for command `transcribe_file`: command "
              "transcribe_file missing required key path");
    const auto unreadable = call("transcribe_file", {{"path", (home_.root() / "x.wav").string()}});
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().starts_with("Failed to open WAV file")) << unreadable.error();
    // With the store gone the refusal names the missing state and not the unreadable file, so the
    // services are checked before the path is opened.
    services_->correction_store.reset();
    const auto unmanaged = call("transcribe_file", {{"path", "a.wav"}});
    ASSERT_FALSE(unmanaged);
    EXPECT_EQ(unmanaged.error(),
              "state not managed for field `correctionStore` on command `transcribe_file`");
}

TEST_F(FileTranscriptionCommandsTest, SubtitleExportMatchesGoldenFiles) {
    const fs::path golden = WIM_DAX_SUBTITLE_GOLDEN;
    // A cue may be an object, where an unknown key is ignored, or a list of start, end and text.
    // The last cue tests large times: 3,723,004 ms is 1 h 2 min 3 s and 4 ms, and 363,600,999 ms
    // is 101 h and 999 ms, so the hours need three digits.
    const json cues =
        json::array({{{"start_ms", 0}, {"end_ms", 1250}, {"text", "Hello there."}, {"extra", true}},
                     {{"start_ms", 5}, {"end_ms", 6}, {"text", ""}},
                     json::array({3'723'004, 363'600'999, "General Kenobi!"})});
    // A cue with empty text is left out, so a list holding nothing else must give the same file as
    // an empty list.
    const json blank = json::array({{{"start_ms", 0}, {"end_ms", 1}, {"text", ""}}});
    struct Case {
        const char* name;
        json segments;
        const char* golden;
    };
    const Case cases[] = {{"cues", cues, "cues"},
                          {"empty list", json::array(), "empty"},
                          {"all texts empty", blank, "empty"}};
    for (const auto& c : cases) {
        for (const char* kind : {"srt", "vtt"}) {
            const fs::path out = home_.root() / (std::string(c.name) + "." + kind);
            // Starts with old content, so an export that wrote over the beginning without
            // truncating would leave a tail and differ from the golden file.
            wim_dax::test::write_file(out, "an older, longer file that must go entirely");
            const auto answer = call(std::string("export_subtitles_") + kind,
                                     {{"segments", c.segments}, {"path", out.string()}});
            ASSERT_TRUE(answer) << c.name << " " << kind << ": " << answer.error();
            // Success carries no data; the page gets null and the result is the file.
            EXPECT_TRUE(answer->is_null());
            EXPECT_EQ(wim_dax::test::read_file(out),
                      wim_dax::test::read_file(golden / (std::string(c.golden) + "." + kind)))
                << c.name << " " << kind;
        }
    }
}

TEST_F(FileTranscriptionCommandsTest, SubtitleExportRefusesBeforeWriting) {
    // The file exists beforehand, so an export that opened it before checking its arguments would
    // empty it and be caught by the comparison in the loop.
    const fs::path out = home_.root() / "kept.srt";
    wim_dax::test::write_file(out, "kept");
    struct Case {
        const char* name;
        json arguments;
        std::string error;
    };
    // A missing key and a malformed value are worded differently: the first names the required
    // key, the second the field that the segment lacks.
    const Case cases[] = {
        {"segment without text",
         {{"segments", json::array({{{"start_ms", 0}, {"end_ms", 1}}})}, {"path", out.string()}},
         "invalid args `segments` for command `export_subtitles_srt`: missing field `text`"},
        {"no segments",
         {{"path", out.string()}},
         "invalid args `segments` for command `export_subtitles_srt`: command "
         "export_subtitles_srt missing required key segments"},
        {"no path",
         {{"segments", json::array()}},
         "invalid args `path` for command `export_subtitles_srt`: command export_subtitles_srt "
         "missing required key path"},
    };
    for (const auto& c : cases) {
        const auto answer = call("export_subtitles_srt", c.arguments);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error(), c.error) << c.name;
        EXPECT_EQ(wim_dax::test::read_file(out), "kept") << c.name;
    }
    // The arguments are valid here and the empty list is allowed, so the failure comes from the
    // file system. The message names the path together with the system's reason and error number.
    const std::string nowhere = (home_.root() / "no-such-folder" / "a.vtt").string();
    const auto unwritable =
        call("export_subtitles_vtt", {{"segments", json::array()}, {"path", nowhere}});
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(),
              "Failed to write VTT file '" + nowhere + "': No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(home_.root() / "no-such-folder")) << "no folder is created";
}

}  // namespace
}  // namespace wim_dax::commands::file_transcription
