// An offline voice as a new user gets it in the running program: the hub's Piper voice and the
// Sherpa-ONNX runtime installed through the speech tab's page command, chosen as the voice, and
// what it says heard back by Whisper base on OpenAI's real weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/running_app_session.h"
#include "cli/regression/regression_metrics.h"
#include "dictation_fixture.h"
#include "local_api_fixture.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/real_voice.h"
#include "support/real_whisper.h"
#include "support/small_tmpfs.h"
#include "support/wav_peak.h"
#include "tts/packs/sherpa_wheels.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

// The same id is sent as packId, compared with repo_id in the progress events and stored as the
// selected model.
constexpr std::string_view kPackId = "tts-sherpa-en-us-ljspeech-medium";

// kPackId must be listed in sherpa_packs() and its entry must have a hub, since callers read the
// hub's files directly.
const tts::SherpaPackDefinition& hub_pack() {
    const auto& packs = tts::sherpa_packs();
    return *std::ranges::find(packs, kPackId, &tts::SherpaPackDefinition::id);
}

// The program, with the runtime's wheels and the voice's files served from the test's cache.
class CachedVoiceSession : public test_bridge::RunningAppSession {
protected:
    // Call it before start(), so that the program is launched with the cached sources already set.
    // A failed assertion leaves only this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void use_cached_sources() {
        auto wheels = test::real_sherpa_wheels();
        ASSERT_TRUE(wheels) << wheels.error();
        auto files = test::real_hub_files(*hub_pack().hub);
        ASSERT_TRUE(files) << files.error();
        hub_ = std::make_unique<test::PinnedHubServer>(*hub_pack().hub, *files);
        test::use_cached_voice_sources(home_, *wheels, *hub_);
    }

    // A member and not a local, because the program downloads from this server long after the
    // set-up has returned.
    std::unique_ptr<test::PinnedHubServer> hub_;
};

// A test installs the voice through the page's command and then judges it by ear: Whisper
// transcribes what was synthesized, or the peak of the sound played is measured. SetUp leaves the
// program unstarted, so that a test can write its settings first.
class VoicePackRealBinary : public CachedVoiceSession {
protected:
    void SetUp() override {
        // Skipping returns from SetUp at once, and the test body is then not run.
        if (!pulse_.ready())
            GTEST_SKIP() << pulse_.failure();
        ASSERT_NO_FATAL_FAILURE(use_cached_sources());
        home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }

    // Whisper base placed and selected for recognition, the local API on `port`.
    void write_settings(std::uint16_t port) {
        // Must come before start(). The model is copied under models/stt as ggml-base.bin and
        // selected as "base"; speech output and recognition are then both reached through the one
        // local API.
        const auto model = test::real_whisper_model("base", "f16");
        ASSERT_TRUE(model) << model.error();
        fs::create_directories(data_dir() / "models" / "stt");
        fs::copy_file(*model, data_dir() / "models" / "stt" / "ggml-base.bin");
        test::write_settings_store(data_dir(), [&](json& s) {
            s["audio_feedback"] = false;
            s["selected_model"] = "base";
            s["selected_language"] = "en";
            s["http_api_enabled"] = true;
            s["http_api_port"] = port;
            s["http_api_token"] = test::kLocalApiToken;
        });
    }

    // The page's download, followed through its progress events to the last one.
    std::vector<json> install_from_the_page() {
        // The reply only says that the download has begun; its outcome arrives later as events.
        const json started = invoke(1, "download_tts_pack", {{"packId", kPackId}});
        EXPECT_EQ(started["status"], "ok") << started.dump() << app_->output();
        std::vector<json> progress;
        for (;;) {
            // The 600 s apply to each wait for an event and not to the download as a whole.
            const auto event = next_event("tts-hf-download-progress", 600s);
            if (!event) {
                // The events so far are still returned, so callers have to check that the list is
                // not empty and that its last stage is "complete".
                ADD_FAILURE() << "no end of the download\n" << app_->output();
                return progress;
            }
            if ((*event)["repo_id"] != kPackId)
                continue;
            // Stored before the stage is looked at, so the final event is always the last in the
            // list. "failed" ends the loop as "complete" does and is left to the caller to judge.
            progress.push_back(*event);
            const auto stage = (*event)["stage"];
            if (stage == "complete" || stage == "failed")
                return progress;
        }
    }

    void choose_the_pack() {
        const json chosen = invoke(2, "set_tts_platform_selection",
                                   {{"providerId", "sherpa_pack"}, {"modelId", kPackId}});
        ASSERT_EQ(chosen["status"], "ok") << chosen.dump() << app_->output();
    }

    // What Whisper base in the running program hears in `wav`.
    std::string heard(test::LocalApi& api, const fs::path& wav) {
        // Any status but 200 is recorded as a failure and gives an empty text, so the body of an
        // error reply is not parsed as a transcript.
        const auto [status, body] = api.transcribe(test::read_file(wav));
        EXPECT_EQ(status, 200) << body;
        return status == 200 ? json::parse(body).at("text").get<std::string>() : std::string();
    }

    // Built from home_, which belongs to a base class and so exists before this member.
    test::PulseDaemon pulse_{home_};
};

TEST_F(VoicePackRealBinary, AHubVoiceInstalledFromThePageSpeaksWordsWhisperHearsBack) {
    const auto port = test::free_loopback_ports(1).front();
    ASSERT_NO_FATAL_FAILURE(write_settings(port));
    start();
    const auto progress = install_from_the_page();
    ASSERT_FALSE(progress.empty());
    ASSERT_EQ(progress.back()["stage"], "complete") << progress.back().dump() << app_->output();
    // A set, because a file may be reported as verifying more than once.
    std::set<std::string> verified;
    for (const auto& event : progress) {
        if (event["stage"] == "verifying")
            verified.insert(event["file"].get<std::string>());
    }
    std::set<std::string> fetched;
    for (const auto& wheel : tts::sherpa_wheels())
        fetched.emplace(wheel.file);
    for (const auto& file : hub_pack().hub->files)
        fetched.emplace(file.path);
    // Equality works both ways: a wheel or voice file that was never verified fails the test, and
    // so does a verified file that is on neither list.
    EXPECT_EQ(verified, fetched) << "each file is checked by its digest";
    ASSERT_NO_FATAL_FAILURE(choose_the_pack());

    test::LocalApi api(port);
    // A synthesis answers with the path of a finished file, so the client must wait for the whole
    // rendering.
    api.client.set_read_timeout(120s);
    // The voice's rendering is not the same twice, so the words are counted over both sentences.
    std::string said;
    std::string heard_back;
    for (const std::string sentence :
         {"Every morning the baker opens his small shop and sells fresh bread to the people of "
          "the town.",
          "Please remember to bring your umbrella because it might rain later this afternoon."}) {
        SCOPED_TRACE(sentence);
        const auto [status, body] = api.post("/v1/tts/synthesize", json{{"text", sentence}}.dump());
        ASSERT_EQ(status, 200) << body << app_->output();
        const fs::path wav = json::parse(body).at("output_paths").at(0).get<std::string>();
        const auto text = heard(api, wav);
        std::cout << fmt::format(
            "LJSpeech voice, heard by Whisper base: \"{}\", WER {:.3f}\n", text,
            cli::regression::word_error_rate(cli::regression::normalize_for_match(sentence), text));
        said += sentence + " ";
        heard_back += text + " ";
    }
    const double wer =
        cli::regression::word_error_rate(cli::regression::normalize_for_match(said), heard_back);
    std::cout << fmt::format("Both sentences: WER {:.3f}\n", wer);
    // The sentences have 18 and 13 words, 31 together. Three errors give 0.097 and pass, four give
    // 0.129 and fail; counted alone, the second sentence would exceed the limit at two errors,
    // 2/13 = 0.154.
    EXPECT_LE(wer, 0.10) << heard_back;
    // Good words alone do not show which engine spoke, so the log has to name it.
    EXPECT_NE(app_->output().find("with Sherpa"), std::string::npos) << app_->output();

    // The Reader's audiobook of a short text speaks with the same voice. Its rendering differs
    // from run to run too, so the text has enough words that one word heard wrong is not a fault.
    const std::string story =
        "The garden was quiet in the morning.\n\nA small bird sang from the old apple tree."
        "\n\nLater the children came out to play on the warm grass near the gate.";
    const auto notes = home_.root() / "Garden notes.txt";
    // The stream is a temporary and closes here, so the story is complete on disk before the
    // export is asked for.
    std::ofstream(notes) << story;
    const auto [export_status, export_body] = api.post(
        "/v1/reader/export-audio", json{{"source_path", notes.string()}, {"format", "WAV"}}.dump());
    ASSERT_EQ(export_status, 200) << export_body << app_->output();
    const fs::path book = json::parse(export_body).at("output_path").get<std::string>();
    const auto text = heard(api, book);
    const double book_wer =
        cli::regression::word_error_rate(cli::regression::normalize_for_match(story), text);
    std::cout << fmt::format("Reader audiobook, heard by Whisper base: \"{}\", WER {:.3f}\n", text,
                             book_wer);
    // The story has 30 words: four errors give 0.133 and pass, five give 0.167 and fail.
    EXPECT_LE(book_wer, 0.15) << text;
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// Two runs of the program share one home: the first installs the voice from the page, the second
// starts on new settings, records a dictation and reads it back.
TEST_F(VoicePackRealBinary, ReadBackAfterADictationPlaysThePackVoice) {
    start();
    const auto progress = install_from_the_page();
    ASSERT_FALSE(progress.empty());
    ASSERT_EQ(progress.back()["stage"], "complete") << progress.back().dump() << app_->output();
    // The first program has to be gone before the settings are written, so that it cannot write
    // its own over them and the second starts with the data folder to itself.
    ASSERT_EQ(app_->quit(), 0) << app_->output();

    test::write_settings_store(data_dir(), [](json& s) {
        // The dictation defaults go in first, so that the values below win wherever both set the
        // same key.
        test::offline_dictation(s);
        s["paste_method"] = "none";
        s["tts_enabled"] = true;
        s["tts_auto_readback_mode"] = "after_output";
        s["selected_tts_provider_id"] = "sherpa_pack";
        s["selected_tts_model_id"] = std::string(kPackId);
        s["tts_volume"] = 1.0;
    });
    test::BackgroundProcess app({WIM_DAX_BINARY, "--headless"});
    ASSERT_TRUE(app.wait_for_output(test::kAppStartedLine, 20s)) << app.output();
    // The same signal starts and ends a recording. The log line is awaited before anything is
    // played, or the first words could be lost.
    app.send_signal(SIGUSR2);
    ASSERT_TRUE(app.wait_for_output("Recording started in", test::kLogWait)) << app.output();
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail through the capture path
    app.send_signal(SIGUSR2);
    // Only what plays after the dictation: the recording went into the sink before.
    const auto captured = home_.root() / "heard.wav";
    // It listens to the monitor of the sink, that is, to what the program plays, and starts only
    // after the second signal.
    test::BackgroundProcess monitor({"parecord", "--device=test.monitor", "--rate=16000",
                                     "--channels=1", "--file-format=wav", captured.string()});
    ASSERT_TRUE(app.wait_for_output("Speaking 1 chunk(s) with SherpaOnnx engine", 60s))
        << app.output();
    // The voice is rendered after that line, then played: the monitor hears it when it plays.
    const bool heard = test::eventually([&] { return test::wav_peak(captured) > 0.05; }, 60s);
    // The result is already held in `heard`, so the recorder is stopped before the checks.
    monitor.send_signal(SIGINT);
    ASSERT_TRUE(monitor.wait(5s));
    EXPECT_TRUE(heard) << app.output();
    EXPECT_EQ(app.output().find("Speech output failed"), std::string::npos) << app.output();
    app.send_signal(SIGTERM);
    EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
}

// The same install with the speech models on a disk too small for the runtime: the page hears that
// the disk is full, from a program whose sources are all at hand.
class VoicePackFullDisk : public CachedVoiceSession {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system for the speech models needs root";
        ASSERT_NO_FATAL_FAILURE(use_cached_sources());
        // Mounted before the program starts, so that everything it puts under models/tts lands on
        // the small disk from the outset.
        auto disk = test::SmallTmpfs::mount(models_dir(), 12);
        if (!disk)
            GTEST_SKIP() << "tmpfs cannot be mounted here: " << disk.error();
        disk_.emplace(std::move(*disk));
    }
    // This runs after a skipped SetUp too, when app_ may be empty. The program goes before the
    // disk, because a file system with open files cannot be unmounted normally.
    void TearDown() override {
        if (app_)
            EXPECT_EQ(app_->quit(), 0) << app_->output();
        app_.reset();
        disk_.reset();
    }

    // Both the mount point and the parent of the runtime's staging folder, so the unpacked wheels
    // count against the small disk.
    fs::path models_dir() const {
        return home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts";
    }

    // Empty until the mount has succeeded.
    std::optional<test::SmallTmpfs> disk_;
};

TEST_F(VoicePackFullDisk, AVoiceInstallOnAFullDiskSaysTheDiskIsFull) {
    start();
    const json started = invoke(1, "download_tts_pack", {{"packId", kPackId}});
    // Even on the full disk the command itself is answered with "ok"; the failure comes as an
    // event.
    ASSERT_EQ(started["status"], "ok") << started.dump() << app_->output();
    std::optional<json> failed;
    while (!failed) {
        const auto event = next_event("tts-hf-download-progress", 300s);
        ASSERT_TRUE(event) << "no end of the download\n" << app_->output();
        // A completed install would mean that the disk was large enough, and waiting on for
        // "failed" would only run into the timeout.
        ASSERT_NE((*event)["stage"], "complete") << event->dump();
        if ((*event)["stage"] == "failed")
            failed = event;
    }
    const auto error = (*failed)["error"].get<std::string>();
    const auto wheel = tts::sherpa_wheels().front();
    // The first wheel in the list is the one that must hit the limit, and the message has to name
    // it, its size and the folder it was going to.
    EXPECT_TRUE(error.starts_with(fmt::format(
        "The disk is full: {} for the Sherpa-ONNX runtime needs 19.9 MB in {}", wheel.file,
        (models_dir() / "runtime" / ".staging-sherpa-onnx-linux-x64").string())))
        << error;
    // Only the start and the end are compared, as the amount of free space between them depends on
    // the mount.
    EXPECT_TRUE(error.ends_with("MB free. Free some space and try again.")) << error;
    EXPECT_EQ(error.find("network"), std::string::npos) << error;
    // Looked at straight after the "failed" event, so the clean-up has to be done by the time the
    // page hears of the failure.
    EXPECT_FALSE(fs::exists(models_dir() / "runtime" / ".staging-sherpa-onnx-linux-x64"))
        << "the partial runtime goes";
}

}  // namespace
}  // namespace wim_dax::app
