// The speech commands in the real wim_dax binary, called as the pages call them.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/test_bridge/running_app_session.h"
#include "models/file_digest.h"
#include "support/fake_http_server.h"
#include "support/free_ports.h"
#include "support/process.h"
#include "support/speech_fixture.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts::commands {
namespace {

using nlohmann::json;

using SpeakCommandsBinary = app::test_bridge::RunningAppSession;

// Uses inputs that end before any sound is made, so the test needs no audio device: blank text is
// answered as a success with null, and the other rows are refused with the same texts as in the
// tests over the fake core.
TEST_F(SpeakCommandsBinary, SpeakStopAndPreviewAnswerThePage) {
    start();
    const struct {
        const char* name;
        json arguments;
        json data;          // null when an error is expected
        const char* error;  // null when the command succeeds
    } cases[] = {
        {"tts_stop", json::object(), nullptr, nullptr},
        {"tts_speak", {{"text", "   "}, {"trigger", "preview_modal"}}, nullptr, nullptr},
        {"tts_speak_with_preset",
         {{"text", "Hi"}, {"presetId", "  "}},
         nullptr,
         "A voice preset is required for Reader playback."},
        {"tts_speak_reader",
         {{"text", std::string(8001, 'a')}},
         nullptr,
         "A reading part is too long to synthesize (8001 characters); the limit is 8000."},
        {"tts_speak_reader",
         {{"text", "Hi"}, {"presetId", "x"}},
         nullptr,
         "Unknown Reader voice preset 'x'."},
        {"preview_tts_voice_preset_draft",
         {{"input", {{"provider_id", " "}, {"model_id", "m"}, {"tuning", json::object()}}}},
         nullptr,
         "A TTS provider is required for voice presets."},
    };
    // Every call in a session gets its own id, so the ids count on from row to row.
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const json answer = invoke(id++, c.name, c.arguments);
        // Data is compared for successful rows alone; the null in the error rows is just a filler.
        if (c.error) {
            EXPECT_EQ(answer["error"], c.error) << answer.dump();
        } else {
            ASSERT_EQ(answer["status"], "ok") << answer.dump() << app_->output();
            EXPECT_EQ(answer["data"], c.data);
        }
    }
    // The exit code is part of the test: the app must still shut down cleanly after the calls.
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

using VoicePresetCommandsBinary = app::test_bridge::RunningAppSession;

// Follows one preset through its whole life in one session. The later calls use the id answered by
// the first, so a failed creation stops the test at once.
TEST_F(VoicePresetCommandsBinary, APresetIsCreatedListedActivatedAndDeleted) {
    start();
    // The label is trimmed to "Narrator", and tempo 3 is stored as 2. The other tuning values are
    // left out, which creation accepts.
    const json input{{"label", " Narrator "},
                     {"provider_id", "system_builtin"},
                     {"model_id", "system-default"},
                     {"voice_id", "en"},
                     {"tuning", {{"tempo_rate", 3}}}};
    const json created = invoke(1, "create_tts_voice_preset", {{"input", input}});
    ASSERT_EQ(created["status"], "ok") << created.dump() << app_->output();
    const auto id = created["data"]["id"];
    EXPECT_EQ(created["data"]["label"], "Narrator");
    EXPECT_EQ(created["data"]["tuning"]["tempo_rate"], 2.0);

    const json listed = invoke(2, "list_tts_voice_presets");
    ASSERT_EQ(listed["status"], "ok") << listed.dump();
    // Must stop the test when the list is empty, because indexing a const JSON array past its end
    // is undefined.
    ASSERT_FALSE(listed["data"].empty());
    EXPECT_EQ(listed["data"][0]["id"], id);

    const json active = invoke(3, "set_active_tts_voice_preset", {{"presetId", id}});
    EXPECT_EQ(active["data"]["voice_id"], "en") << active.dump();
    const json deleted = invoke(4, "delete_tts_voice_preset", {{"presetId", id}});
    EXPECT_EQ(deleted["status"], "ok") << deleted.dump();
    // The second deletion proves the first one took effect, since the id is now unknown.
    const json again = invoke(5, "delete_tts_voice_preset", {{"presetId", id}});
    // Taken out as a plain string; dumping the JSON value would put quotes of its own around the
    // id.
    EXPECT_EQ(again["error"], "Unknown voice preset '" + id.get<std::string>() + "'.");
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

using VoiceListCommandsBinary = app::test_bridge::RunningAppSession;

// Counts how often the app really asks espeak-ng for its voices, by putting a script of that name
// first on the path. Listing again must not run it, and a refresh must run it exactly once more.
TEST_F(VoiceListCommandsBinary, TheSystemVoicesAreListedOnceUntilARefresh) {
    // An espeak-ng that notes each voice listing before it lists.
    const auto bin = home_.root() / "bin";
    const auto runs = home_.root() / "voice-listings";
    std::filesystem::create_directories(bin);
    {
        // The inner block closes the stream, so the whole script is on disk before it is made
        // executable and run.
        std::ofstream script(bin / "espeak-ng");
        // A call with --voices adds one line to the notes file; every call is then handed to the
        // real program with its arguments unchanged, so the app gets a genuine voice list.
        script << "#!/bin/sh\n"
               << "case \"$*\" in *--voices*) echo run >> '" << runs.string() << "';; esac\n"
               << "exec /usr/bin/espeak-ng \"$@\"\n";
    }
    std::filesystem::permissions(bin / "espeak-ng", std::filesystem::perms::owner_all);
    // Set before start() so that the app inherits it. The script's folder comes first and
    // therefore wins over the system's espeak-ng.
    home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
    // One line per listing. Before the first listing the file does not exist; the stream then
    // yields nothing and the count is 0.
    const auto listings = [&] {
        std::ifstream in(runs);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(),
                          '\n');
    };
    start();
    int id = 1;
    // Uses EXPECT, so a failing command is reported with its answer and the counts after it are
    // still checked.
    const auto listed = [&](const char* command) {
        const json answer = invoke(id++, command);
        EXPECT_EQ(answer["status"], "ok") << answer.dump() << app_->output();
        EXPECT_FALSE(answer["data"].empty()) << command;
    };
    // The start-up listing may still run while the first call comes; once answered, the list
    // is kept.
    listed("get_available_tts_voices");
    // May be more than 1 when the start-up listing and this call overlap, so the later checks
    // compare with this number and not with a fixed one.
    const auto first = listings();
    EXPECT_GE(first, 1);
    listed("get_available_tts_voices");
    EXPECT_EQ(listings(), first);
    listed("refresh_tts_voices");
    // If the first count was 2, this must be 3, and it must stay 3 for the next plain listing.
    EXPECT_EQ(listings(), first + 1);
    listed("get_available_tts_voices");
    EXPECT_EQ(listings(), first + 1);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// All three ways of asking for voices must give entries of the same form for the system provider,
// whether the list was kept, refreshed or asked for by provider.
TEST_F(VoiceListCommandsBinary, TheSystemVoicesAreListedForTheSelectionAndAfterARefresh) {
    start();
    const json created = invoke(1, "create_tts_voice_preset",
                                {{"input",
                                  {{"provider_id", "system_builtin"},
                                   {"model_id", "system-default"},
                                   {"tuning", json::object()}}}});
    ASSERT_EQ(created["status"], "ok") << created.dump() << app_->output();
    // The creation above used id 1.
    int id = 2;
    for (const auto& [command, arguments] :
         {std::pair{"get_available_tts_voices", json::object()},
          std::pair{"refresh_tts_voices", json::object()},
          std::pair{"get_tts_voices_for_selection", json{{"providerId", "system_builtin"}}}}) {
        SCOPED_TRACE(command);
        const json listed = invoke(id++, command, arguments);
        ASSERT_EQ(listed["status"], "ok") << listed.dump() << app_->output();
        // Guards the index into the first entry; an empty list would make it undefined.
        ASSERT_FALSE(listed["data"].empty());
        const auto& voice = listed["data"][0];
        EXPECT_EQ(voice["engine"], "system");
        EXPECT_EQ(voice["installed"], true);
        EXPECT_TRUE(voice.contains("locale"));
    }
    // A model alone is not enough: the provider key is required, and the error names the missing
    // key and the command.
    const json bad = invoke(id++, "get_tts_voices_for_selection", {{"modelId", "m"}});
    EXPECT_EQ(bad["error"],
              "invalid args `providerId` for command `get_tts_voices_for_selection`: command "
              "get_tts_voices_for_selection missing required key providerId")
        << bad.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// The rows build on each other in one running app: files added for a row stay for the next, so the
// states go from nothing, to the model files, to the model with its runner. Reordering the rows
// would change what each one finds. As the app is already running, this also shows that the files
// are looked for at the time of the listing.
TEST_F(VoiceListCommandsBinary, AnEngineWithoutAVoiceListGivesNoneOrItsResolutionText) {
    start();
    const auto store =
        home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store" / "lfm-audio-gguf";
    // One byte is enough, because these answers depend on which files are present and not on what
    // is in them.
    const auto add = [&](const char* file) {
        std::filesystem::create_directories(store);
        std::ofstream(store / file) << "x";
    };
    const struct {
        const char* state;
        std::vector<const char*> files;  // added before the listing
        const char* error;               // null: an empty list
    } cases[] = {
        {"nothing installed",
         {},
         "LFM Audio GGUF model is not installed. Download it from Model Hub before selecting "
         "it."},
        {"the model without its runner",
         {"LFM2.5-Audio-1.5B-Q4_0.gguf", "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
          "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf"},
         "LFM Audio GGUF assets are present but the runner zip or quant files are incomplete."},
        {"installed", {"llama-liquid-audio-linux-x64.zip"}, nullptr},
    };
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        for (const auto* file : c.files) {
            add(file);
        }
        // The same call in every row; what changes the answer is the state of the folder alone.
        const json listed =
            invoke(id++, "get_tts_voices_for_selection", {{"providerId", "lfm_audio_gguf"}});
        if (c.error) {
            EXPECT_EQ(listed["error"], c.error) << listed.dump();
        } else {
            ASSERT_EQ(listed["status"], "ok") << listed.dump() << app_->output();
            // An installed engine that has no voice list answers an empty array, which a page can
            // tell apart from the two errors above.
            EXPECT_EQ(listed["data"], json::array());
        }
    }
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

using TtsPackCommandsBinary = app::test_bridge::RunningAppSession;

// The list holds the sherpa packs and one more at the end. Nothing is installed in the fresh home,
// so the first pack must say so.
TEST_F(TtsPackCommandsBinary, PacksAreListedAndUnsafeIdsAreRefused) {
    start();
    const json packs = invoke(1, "get_available_tts_packs");
    ASSERT_EQ(packs["status"], "ok") << packs.dump() << app_->output();
    // Stops the test when the count is off, since the next lines index the first and last entries.
    ASSERT_EQ(packs["data"].size(), sherpa_packs().size() + 1);
    EXPECT_EQ(packs["data"].back()["id"], "qwen3-0.6b-base");
    EXPECT_EQ(packs["data"][0]["installed"], false);
    const json blank = invoke(2, "download_tts_pack", {{"packId", "  "}});
    EXPECT_EQ(blank["error"], "TTS pack id is required.") << blank.dump();
    // Ids that are no plain name remove nothing of the pack store or around it.
    const auto store = home_.data_dir() / "com.tavrolin.wimdax" / "models" / "tts";
    // Files that a careless removal would take along. Joined to the packs folder, an empty id or
    // "." names that folder itself and ".." names the one above it, so one file is placed inside a
    // pack and one beside the packs folder.
    std::filesystem::create_directories(store / "packs" / "piper-en-us-amy-medium");
    std::ofstream(store / "packs" / "piper-en-us-amy-medium" / "model.onnx") << "x";
    std::ofstream(store / "keep.txt") << "x";
    // Ids 1 and 2 were used above.
    int id = 3;
    for (const char* pack : {"", ".", ".."}) {
        SCOPED_TRACE(pack);
        const json removed = invoke(id++, "remove_tts_pack", {{"packId", pack}});
        // The wording of the refusal is left open; what counts is that there is an error text and
        // that both files survive each attempt.
        EXPECT_NE(removed["status"], "ok") << removed.dump();
        EXPECT_TRUE(removed["error"].is_string()) << removed.dump();
        EXPECT_TRUE(
            std::filesystem::exists(store / "packs" / "piper-en-us-amy-medium" / "model.onnx"));
        EXPECT_TRUE(std::filesystem::exists(store / "keep.txt"));
    }
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// The models mirror has no copy of the Lessac pack; the release server has the upstream
// archive, and the offline speech program is already in place.
class PackReleaseServer {
public:
    // Path of the archive below the address set as WIM_DAX_GITHUB_URL. It is used both to serve
    // the archive and to count its requests, so the two cannot drift apart.
    static constexpr const char* kUpstream =
        "/k2-fsa/sherpa-onnx/releases/download/tts-models/vits-piper-en_US-lessac-medium.tar.bz2";

    // Must run before the app is started, because it hands over the addresses and the checksum
    // through the environment.
    explicit PackReleaseServer(test::TempHome& home)
        : tts_(home.data_dir() / "com.tavrolin.wimdax" / "models" / "tts") {
        namespace fs = std::filesystem;
        // Mirror and upstream are the same server told apart by this prefix. No answer is set up
        // below it, so the pack cannot be had there and the app has to turn to the upstream path.
        home.set_env("WIM_DAX_TTS_MODELS_BASE_URL", releases_.base_url() + "/mirror");
        home.set_env("WIM_DAX_GITHUB_URL", releases_.base_url());
        // The overview also asks the Hub for its verified collection; the fake has none.
        home.set_env("WIM_DAX_HF_BASE_URL", releases_.base_url());
        // Builds a small archive with the folder layout of the real pack; each file holds just its
        // own name as content.
        const auto work = home.root() / "pack-work";
        for (const char* name : {"en_US-lessac-medium.onnx", "tokens.txt"}) {
            fs::create_directories(work / "vits-piper-en_US-lessac-medium");
            std::ofstream(work / "vits-piper-en_US-lessac-medium" / name) << name;
        }
        const auto archive = home.root() / "lessac.tar.bz2";
        // Runs the system's tar with bzip2. EXPECT is used because the fatal ASSERT macros cannot
        // be used in a constructor.
        EXPECT_EQ(test::run_process({"tar", "-cjf", archive.string(), "-C", work.string(),
                                     "vits-piper-en_US-lessac-medium"})
                      .exit_code,
                  0);
        // The expected checksum is taken from the archive just made, since its bytes are not known
        // beforehand; without it the download would be compared with the checksum of the real
        // pack.
        home.set_env("WIM_DAX_TTS_PACK_SHA256_TTS_SHERPA_EN_US_LESSAC_MEDIUM",
                     *models::sha256_file_hex(archive, 4096));
        // Binary mode, so the served bytes are exactly those the checksum was taken from.
        std::ifstream packed(archive, std::ios::binary);
        releases_.on("GET", kUpstream,
                     test::ScriptedResponse{
                         .content_type = "application/octet-stream",
                         .body = std::string(std::istreambuf_iterator<char>(packed), {})});
        const auto program = tts_ / "runtime" / "sherpa-onnx-linux-x64" / "wrapper" / "bin";
        fs::create_directories(program);
        fs::create_directories(program.parent_path() / "lib");
        std::ofstream(program / "sherpa-onnx-offline-tts") << "#!/bin/sh\n";
    }

    // The mirror is asked for a .tar.gz named after the pack id, not for the upstream file name.
    std::size_t mirror_requests() {
        return releases_.requests("GET", "/mirror/tts-sherpa-en-us-lessac-medium.tar.gz").size();
    }
    std::size_t upstream_requests() { return releases_.requests("GET", kUpstream).size(); }
    // The manifest lies inside the unpacked model folder, so finding it shows that the archive was
    // unpacked there and not merely downloaded.
    bool manifest_written() const {
        return std::filesystem::is_regular_file(tts_ / "packs" / "tts-sherpa-en-us-lessac-medium" /
                                                "vits-piper-en_US-lessac-medium" /
                                                "wim_dax_tts_manifest.json");
    }

private:
    // The server lives as long as this object, which therefore has to exist for as long as the app
    // may still download.
    test::FakeHttpServer releases_;
    std::filesystem::path tts_;
};

// The answer to the command comes before the download ends, so the test follows the progress
// events and looks at the pack list after the last one.
TEST_F(TtsPackCommandsBinary, ADownloadedPackIsUnpackedAndListedAsInstalled) {
    // Comes before start() for the sake of the environment it sets.
    PackReleaseServer releases(home_);
    start();
    const json downloaded =
        invoke(1, "download_tts_pack", {{"packId", "tts-sherpa-en-us-lessac-medium"}});
    ASSERT_EQ(downloaded["status"], "ok") << downloaded.dump() << app_->output();
    // The download runs on its own thread and ends with a "complete" or "failed" event.
    json last;
    // Begins with no event at all and goes on while the stage is "preparing"; any other stage ends
    // the loop and is judged below, so a failure is reported with its payload instead of waiting
    // on.
    while (last.is_null() || last["stage"] == "preparing") {
        // The limit holds for each message, not for the whole download.
        const auto got = client_->receive(std::chrono::seconds(120));
        ASSERT_TRUE(got.message) << app_->output();
        // Messages about other things or other packs may come in between and are passed over.
        if ((*got.message)["event"] == "tts-hf-download-progress" &&
            (*got.message)["payload"]["repo_id"] == "tts-sherpa-en-us-lessac-medium") {
            last = (*got.message)["payload"];
        }
    }
    ASSERT_EQ(last["stage"], "complete") << last.dump() << app_->output();
    // One request each shows the order of sources: the mirror was tried once, and its miss led to
    // one upstream download with no retries.
    EXPECT_EQ(releases.mirror_requests(), 1u);
    EXPECT_EQ(releases.upstream_requests(), 1u);
    const json packs = invoke(2, "get_available_tts_packs");
    ASSERT_EQ(packs["status"], "ok") << packs.dump();
    EXPECT_EQ(packs["data"][0]["id"], "tts-sherpa-en-us-lessac-medium");
    EXPECT_EQ(packs["data"][0]["installed"], true);
    EXPECT_TRUE(releases.manifest_written());
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

// Choosing a pack that is not on the machine in the model overview fetches it first.
TEST_F(TtsPackCommandsBinary, AChosenPackThatIsMissingIsInstalledAndKept) {
    PackReleaseServer releases(home_);
    start();
    // Unlike the download command, this one answers after the install is done, so the request
    // count and the manifest can be checked at once without waiting for events.
    const json chosen =
        invoke(1, "set_tts_platform_selection",
               {{"providerId", "sherpa_pack"}, {"modelId", "tts-sherpa-en-us-lessac-medium"}});
    ASSERT_EQ(chosen["status"], "ok") << chosen.dump() << app_->output();
    EXPECT_EQ(releases.upstream_requests(), 1u);
    EXPECT_TRUE(releases.manifest_written());
    // Reads the settings back through the app to show that the choice was kept along with the
    // install.
    const json settings = invoke(2, "get_app_settings");
    ASSERT_EQ(settings["status"], "ok") << settings.dump();
    EXPECT_EQ(settings["data"]["selected_tts_provider_id"], "sherpa_pack");
    EXPECT_EQ(settings["data"]["selected_tts_model_id"], "tts-sherpa-en-us-lessac-medium");
    const json overview = invoke(3, "get_model_platform_overview");
    ASSERT_EQ(overview["status"], "ok") << overview.dump();
    // A reference into overview, which has to stay alive while models and the iterator below are
    // used.
    const auto& models = overview["data"]["tts"]["models"];
    // Looked up by id, because the overview lists other models as well and the position is not
    // part of the test.
    const auto pack = std::ranges::find_if(
        models, [](const json& model) { return model["id"] == "tts-sherpa-en-us-lessac-medium"; });
    // The iterator is dereferenced next, so a missing pack has to end the test here. The message
    // is cut to 2000 characters to stay readable.
    ASSERT_NE(pack, models.end()) << models.dump().substr(0, 2000);
    EXPECT_EQ((*pack)["installed"], true) << pack->dump();
    EXPECT_EQ((*pack)["selected"], true) << pack->dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

using VoiceProfileCommandsBinary = app::test_bridge::RunningAppSession;

// Takes one voice profile through its life, with each step relying on the state left by the one
// before. The label is trimmed to "Anna", and without a sample the profile is not ready.
TEST_F(VoiceProfileCommandsBinary, AProfileIsCreatedFilledCollectedClearedAndDeleted) {
    start();
    const json created =
        invoke(1, "create_tts_voice_profile", {{"label", " Anna "}, {"transcript", nullptr}});
    ASSERT_EQ(created["status"], "ok") << created.dump() << app_->output();
    const std::string id = created["data"]["id"];
    EXPECT_EQ(created["data"]["label"], "Anna");
    EXPECT_EQ(created["data"]["ready"], false);

    // Recorded at 48000 Hz on purpose: the import must answer 24000, which shows that the sample
    // was converted and not just copied.
    const auto source = test::speech_file("Hello from the reference.", {.sample_rate = 48000});
    const json imported = invoke(2, "import_tts_voice_profile_sample",
                                 {{"profileId", id},
                                  {"sourcePath", source.string()},
                                  {"transcript", " Hello from the reference. "}});
    ASSERT_EQ(imported["status"], "ok") << imported.dump() << app_->output();
    EXPECT_EQ(imported["data"]["sample_rate_hz"], 24000);
    EXPECT_EQ(imported["data"]["transcript"], "Hello from the reference.");
    // Remembered here because the path is needed after the data has been cleared, to see that the
    // file itself is gone.
    const std::string reference = imported["data"]["reference_audio_path"];
    EXPECT_TRUE(std::filesystem::exists(reference)) << reference;

    const json collecting =
        invoke(3, "set_active_improvement_profile", {{"profileId", id}, {"enabled", true}});
    EXPECT_EQ(collecting["data"]["continuous_improvement_enabled"], true) << collecting.dump();
    const json listed = invoke(4, "list_tts_voice_profiles");
    ASSERT_EQ(listed["data"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["data"][0]["id"], id);
    // Clearing removes the reference audio from disk but keeps the profile, which is why the
    // progress call after it still gets an answer.
    const json cleared = invoke(5, "clear_profile_collected_data", {{"profileId", id}});
    EXPECT_EQ(cleared["data"]["has_reference_audio"], false) << cleared.dump();
    EXPECT_FALSE(std::filesystem::exists(reference));
    const json progress = invoke(6, "get_voice_profile_progress", {{"profileId", id}});
    EXPECT_EQ(progress["data"]["satisfactory_threshold_secs"], 60.0) << progress.dump();

    const json deleted = invoke(7, "delete_tts_voice_profile", {{"profileId", id}});
    EXPECT_EQ(deleted["status"], "ok") << deleted.dump();
    // After the deletion the same call that worked before is refused.
    const json gone = invoke(8, "get_voice_profile_progress", {{"profileId", id}});
    EXPECT_EQ(gone["error"], "Voice profile not found.") << gone.dump();
    // An id that is no plain name gets the same answer as an unknown one, so nothing outside the
    // profiles is read for it.
    const json unsafe = invoke(9, "get_voice_profile_progress", {{"profileId", ".."}});
    EXPECT_EQ(unsafe["error"], "Voice profile not found.") << unsafe.dump();
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

using VoiceChangerBinary = app::test_bridge::RunningAppSession;

// First come inputs that are refused before any conversion, then one recording that is accepted
// and fails later, when the speech runtime cannot be started. The recording must survive that
// failure.
TEST_F(VoiceChangerBinary, ConversionsCheckTheirInputAndKeepTheRecording) {
    // Nothing of another test answers on the runtime port.
    home_.set_env("WIM_DAX_SPEECH_RUNTIME_PORT",
                  std::to_string(test::free_loopback_ports(1).front()));
    start();
    const json created = invoke(1, "create_tts_voice_profile", {{"label", "Anna"}});
    ASSERT_EQ(created["status"], "ok") << created.dump() << app_->output();
    const std::string id = created["data"]["id"];
    const auto speech = test::speech_file("Say it in her voice.");
    const json imported = invoke(2, "import_tts_voice_profile_sample",
                                 {{"profileId", id},
                                  {"sourcePath", speech.string()},
                                  {"transcript", "Say it in her voice."}});
    ASSERT_EQ(imported["status"], "ok") << imported.dump() << app_->output();

    // Never created; the error is expected to repeat this path in full.
    const auto missing = (home_.root() / "gone.wav").string();
    const auto mp3 = home_.root() / "speech.mp3";
    // The content is still the WAV file, so the refusal must come from the file name's ending.
    std::filesystem::copy_file(speech, mp3);
    // Each row breaks one thing and keeps the rest valid: source path, file type, provider with
    // model, and captured bytes. The profile is the real one throughout, so no row can fail for
    // want of it.
    const struct {
        const char* command;
        json arguments;
        std::string error;
    } cases[] = {
        {"convert_voice_sample",
         {{"sourcePath", missing}, {"profileId", id}},
         "Source audio file not found: " + missing},
        {"convert_voice_sample",
         {{"sourcePath", mp3.string()}, {"profileId", id}},
         "Voice Changer currently accepts WAV source audio."},
        {"convert_voice_sample",
         {{"sourcePath", speech.string()},
          {"profileId", id},
          {"providerId", "openvoice"},
          {"modelId", "chatterbox"}},
         "openvoice/chatterbox does not support Voice Changer audio conversion."},
        {"convert_voice_recording",
         {{"wavBytes", json::array()}, {"profileId", id}},
         "No microphone audio was captured."},
    };
    // Ids 1 and 2 went to creating the profile and importing its sample.
    int call = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        const json answer = invoke(call++, c.command, c.arguments);
        EXPECT_EQ(answer["error"], c.error) << answer.dump();
    }
    // No speech runtime is installed here: the recording is saved, the start's text answered.
    const json recorded = invoke(call++, "convert_voice_recording",
                                 {{"wavBytes", json::array({82, 73, 70, 70})}, {"profileId", id}});
    // The text depends on why the runtime could not start, so any error text will do.
    EXPECT_TRUE(recorded["error"].is_string()) << recorded.dump();
    const auto sources = home_.data_dir() / "com.tavrolin.wimdax" / "voice-changer" / "sources";
    // Has to stop the test when the folder is missing, because the directory iterator below would
    // throw.
    ASSERT_TRUE(std::filesystem::exists(sources)) << recorded.dump() << app_->output();
    // Exactly one file: the recording was saved before the conversion failed, and the empty
    // recording refused earlier left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sources),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(app_->quit(), 0) << app_->output();
}

}  // namespace
}  // namespace wim_dax::tts::commands
