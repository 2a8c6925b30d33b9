// The voice profile routes over a real server, with a profile store in a temporary data folder,
// recordings made by espeak-ng and sox, and a speech core whose transcription is scripted.
#include "http_api/routes/voice_profile_routes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "audio_toolkit/wav_samples.h"
#include "route_fakes.h"
#include "support/file_bytes.h"
#include "support/log_capture.h"
#include "support/speech_fixture.h"
#include "support/temp_home.h"
#include "tts/commands/speech_core_fake.h"
#include "tts/voice_profile_files.h"

namespace wim_dax::http_api {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Both addresses must behave alike, so the tests go through the whole list instead of checking one
// of them.
constexpr const char* kPaths[] = {"/v1/tts/profiles", "/v1/voice-clone/profiles"};
constexpr const char* kImportPaths[] = {"/v1/tts/profiles/import-sample",
                                        "/v1/voice-clone/import-sample"};
constexpr const char* kWavRequired =
    "Qwen voice cloning currently requires a WAV reference file. Wim Dax will normalize WAV "
    "audio to mono 24kHz automatically.";

// Built with the same JSON library, so quotes and backslashes in a path are escaped and the text
// can be compared with a whole reply body.
std::string error_body(std::string_view text) {
    return Json{{"error", text}}.dump();
}

// Frames and rate as read back, and the channel count of the header itself.
struct WavShape {
    std::size_t frames = 0;
    std::uint32_t rate = 0;
    int channels = 0;
};

// Samples and rate come from the toolkit's reader, which gives one sample per frame whatever the
// number of channels. That hides whether a file is mono, so the count is taken from the raw
// header.
WavShape wav_shape(const fs::path& path) {
    const auto wav = audio_toolkit::read_wav_file_samples(path);
    EXPECT_TRUE(wav.has_value()) << path;
    const std::string bytes = wim_dax::test::read_file(path);
    // 44 bytes is the length of a plain WAV header. The check is repeated below because EXPECT
    // does not stop the function, and indexing a shorter string would read past its end.
    EXPECT_GE(bytes.size(), 44u);
    if (!wav || bytes.size() < 44) {
        return {};
    }
    // The channel count is a little-endian 16-bit value at offset 22: the bytes 02 00 give 2 | 0
    // << 8 = 2. Without the casts a byte from 0x80 up could be sign-extended where char is signed.
    return {wav->samples.size(), wav->sample_rate,
            static_cast<unsigned char>(bytes[22]) | static_cast<unsigned char>(bytes[23]) << 8};
}

// Every key in order, absent values as null.
Json empty_profile(const std::string& id, const std::string& label,
                   const tts::ProfileCompatibility& lists) {
    // `ordered_json` compares objects pair by pair in order, so equality with this value checks
    // the order of the keys as well as their values.
    return Json{{"id", id},
                {"label", label},
                {"description", nullptr},
                {"transcript", nullptr},
                {"compatible_provider_ids", lists.provider_ids},
                {"compatible_model_ids", lists.model_ids},
                {"has_reference_audio", false},
                {"reference_audio_path", nullptr},
                {"sample_rate_hz", nullptr},
                {"ready", false},
                {"continuous_improvement_enabled", false},
                {"collected_audio_duration_secs", 0.0},
                {"satisfactory_threshold_secs", 60.0},
                {"fully_optimized", false}};
}

// Runs the routes over a profile store in a temporary home. `store` puts a record straight on
// disk, `import` sends a request, and the scripted `core` answers transcriptions and remembers the
// audio it was given. The transcription manager is a separate part of the route state and can be
// left out to reach the 503.
struct ProfileRoutes : ::testing::Test {
    ProfileRoutes() { serve(); }
    void serve(bool with_transcription = true) {
        api.serve_with(RouteState(api.loopback, {}, {},
                                  {.transcription = with_transcription ? transcription : nullptr,
                                   .speech_commands = core}));
    }

    // Writes the record without going through a route, so a test can choose the id and the fields.
    // The folder must carry the profile's id, as the routes look it up by that name.
    void store(const tts::StoredTtsVoiceProfile& profile) {
        const fs::path dir = *tts::tts_profiles_dir() / profile.id;
        fs::create_directories(dir);
        ASSERT_TRUE(tts::save_voice_profile(dir, profile));
    }

    // By default the transcript is sent as an explicit null, which an import treats as no
    // transcript given.
    test::Reply import(std::string_view path, const std::string& id, const fs::path& source,
                       Json transcript = nullptr) {
        return api.call(
            "POST", path,
            Json{{"profile_id", id}, {"source_path", source.string()}, {"transcript", transcript}}
                .dump());
    }

    // 48 kHz stereo, as a microphone recording often comes.
    static fs::path stereo_speech(std::string_view text) {
        return wim_dax::test::speech_file(text, {.sample_rate = 48'000, .channels = 2});
    }

    // The order of these members matters, as they are initialized from top to bottom: the settings
    // need the home's folder and the server, and the speech core needs the settings. `home` also
    // has to exist before a test asks for the profiles folder.
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    std::shared_ptr<settings::SettingsService> settings = api.settings_in(home.data_dir());
    std::shared_ptr<tts::commands::FakeSpeechCore> core =
        std::make_shared<tts::commands::FakeSpeechCore>(*settings);
    std::shared_ptr<test::LoadedModel> transcription = std::make_shared<test::LoadedModel>();
};

// The list is asked for before anything is stored and again with three profiles stored in the
// order b, a, g, so the order by label cannot be the order of creation.
TEST_F(ProfileRoutes, BothPathsListTheProfilesByLabelWithEveryKey) {
    for (const char* path : kPaths) {
        const auto empty = api.call("GET", path);
        EXPECT_EQ(empty.status, 200) << path;
        EXPECT_EQ(empty.body, "[]") << path << ": no profile folder yet";
    }
    store({.id = "b",
           .label = "beta",
           .description = "Low voice",
           .reference_audio_file_name = "reference.wav",
           .sample_rate_hz = 24'000});
    // Four bytes are no playable recording. The listing reports audio because the file is there,
    // and takes the sample rate from the record instead of from the file.
    std::ofstream(*tts::tts_profiles_dir() / "b" / "reference.wav") << "RIFF";
    store({.id = "a",
           .label = "Alpha",
           .compatible_provider_ids = {"xtts"},
           .compatible_model_ids = {"xtts-v2"}});
    store({.id = "g", .label = "gamma"});

    for (const char* path : kPaths) {
        const auto reply = api.call("GET", path);
        ASSERT_EQ(reply.status, 200) << path << ": " << reply.body;
        EXPECT_EQ(reply.content_type, "application/json");
        const auto listed = Json::parse(reply.body);
        ASSERT_EQ(listed.size(), 3u) << reply.body;
        EXPECT_EQ(listed[0]["label"], "Alpha");
        EXPECT_EQ(listed[1]["label"], "beta");
        EXPECT_EQ(listed[2]["label"], "gamma");
        EXPECT_EQ(listed[0], empty_profile("a", "Alpha", {{"xtts"}, {"xtts-v2"}})) << reply.body;
        EXPECT_EQ(listed[1]["description"], "Low voice");
        EXPECT_EQ(listed[1]["has_reference_audio"], true);
        EXPECT_EQ(listed[1]["sample_rate_hz"], 24'000);
    }
}

// One unreadable folder fails the whole list although "Alpha" is intact. The request without a
// token meets the same broken store and still gets a 401, so the store's state is not revealed to
// it.
TEST_F(ProfileRoutes, AFolderWithoutMetadataFailsTheListAndTheTokenComesFirst) {
    store({.id = "a", .label = "Alpha"});
    fs::create_directories(*tts::tts_profiles_dir() / "half-made");
    for (const char* path : kPaths) {
        const auto without_token = test::send("GET", api.url(path));
        EXPECT_EQ(without_token.status, 401) << path;
        const auto reply = api.call("GET", path);
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_TRUE(reply.body.starts_with(R"({"error":"Failed to read TTS profile metadata: )"))
            << reply.body;
    }
}

// Label, description and transcript are trimmed, and a description that is blank after trimming is
// stored as absent. The new id is a bare random UUID and also names the folder.
TEST_F(ProfileRoutes, CreateStoresANewEmptyProfileTrimmed) {
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const char* path : kPaths) {
        SCOPED_TRACE(path);
        const auto reply = api.call(
            "POST", path,
            Json{{"label", "  Alpha  "}, {"description", "   "}, {"transcript", nullptr}}.dump());
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto created = Json::parse(reply.body);
        const std::string id = created["id"];
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        // A profile made here gets the default lists of compatible providers and models, as the
        // body has no field for them.
        EXPECT_EQ(created, empty_profile(id, "Alpha", tts::default_profile_compatibility()));
        EXPECT_TRUE(fs::is_regular_file(*tts::tts_profiles_dir() / id / "profile.json"));

        // The array form, a kept description and transcript, an absent transcript.
        const auto listed = Json::parse(
            api.call("POST", path, R"([" Beta ", " Deep voice ", " Said this. "])").body);
        // The array form gives the values by position: label, description, transcript.
        EXPECT_EQ(listed["label"], "Beta");
        EXPECT_EQ(listed["description"], "Deep voice");
        EXPECT_EQ(listed["transcript"], "Said this.");
        EXPECT_EQ(Json::parse(api.call("POST", path, R"({"label":"Gamma"})").body)["transcript"],
                  nullptr);
    }
    const test::PostCase refusals[] = {
        {"blank label", R"({"label":" \t "})", true, 400,
         error_body("Voice profile name cannot be empty.")},
        {"no label", "{}", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `label` at "
         "line 1 column 2"},
        {"no token", R"({"label":"Delta"})", false, 401,
         error_body("missing or invalid x-wim-dax-api-token")},
    };
    for (const char* path : kPaths) {
        test::expect_post_replies(api, path, refusals);
    }
    const auto all = Json::parse(api.call("GET", kPaths[0]).body);
    // Three creates on each of the two paths make six profiles, so the six refused requests stored
    // nothing. Sorted by label, the two named "Gamma" come last.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0]["label"], "Alpha");
    EXPECT_EQ(all[5]["label"], "Gamma");
}

// The file size limit makes every write of a byte fail, as a full disk would.
class NoFileWrites {
public:
    // The limit holds for the whole process, the server's threads and the test's own output files
    // included, so an instance should live no longer than the request it is meant for.
    NoFileWrites() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Going over the limit raises SIGXFSZ, which by default ends the process. It is ignored
        // before the limit is set, so that a write fails with an error the server can report.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit goes back first and the signal handling second. The other way round, a write
    // between the two steps could end the process.
    ~NoFileWrites() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// A create whose record cannot be written must leave the store as it was. A leftover folder
// without metadata would make each later listing fail, as the half-made folder does in the test
// above.
TEST_F(ProfileRoutes, ACreateWhoseRecordCannotBeWrittenLeavesNoFolder) {
    store({.id = "a", .label = "Alpha"});
    test::Reply reply;
    {
        // The inner block ends the limit right after the request. The reply is declared outside so
        // that it can be checked once writes work again.
        NoFileWrites full_disk;
        reply = api.call("POST", kPaths[1], R"({"label":"Beta"})");
    }
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_TRUE(reply.body.starts_with(R"({"error":"Failed to write TTS profile metadata: )"))
        << reply.body;
    // The walk starts one level above the profiles, where new profiles are staged, so an abandoned
    // half-built folder would show up too. The empty staging folder itself may stay.
    std::vector<std::string> left;
    for (const auto& entry :
         fs::recursive_directory_iterator(tts::tts_profiles_dir()->parent_path())) {
        left.push_back(fs::relative(entry.path(), tts::tts_profiles_dir()->parent_path()).string());
    }
    // A directory iterator promises no order. After sorting, the name with the leading dot comes
    // first.
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{".profile-staging", "profiles", "profiles/a",
                                              "profiles/a/profile.json"}));
    const auto listed = api.call("GET", kPaths[0]);
    EXPECT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(Json::parse(listed.body).size(), 1u);
}

// Each path imports two recordings into one profile: the first has to be converted, the second has
// to replace it together with the transcript.
TEST_F(ProfileRoutes, ImportStoresTheRecordingAsMono24kHzAndASecondOneReplacesIt) {
    const fs::path first = stereo_speech("A first reference sample for the voice.");
    const fs::path second =
        stereo_speech("Another one, somewhat longer than the first sample was.");
    const auto source = wav_shape(first);
    // Makes sure that the source really has two channels and the double rate. A recording that was
    // already mono at 24 kHz would pass the checks below without being converted.
    ASSERT_EQ(source.rate, 48'000u);
    ASSERT_EQ(source.channels, 2);
    for (const char* path : kImportPaths) {
        SCOPED_TRACE(path);
        // Index 4 is the first letter after "/v1/": 't' for the tts path and 'v' for the other.
        // The ids "p-tts" and "p-clone" give each path a profile that the other has not touched.
        const std::string id = std::string("p-") + (path[4] == 't' ? "tts" : "clone");
        store({.id = id, .label = "Anna", .transcript = "Kept words."});
        const auto reply = import(path, id, first, "   ");
        ASSERT_EQ(reply.status, 200) << reply.body;
        const auto profile = Json::parse(reply.body);
        const fs::path reference = *tts::tts_profiles_dir() / id / "reference.wav";
        EXPECT_EQ(profile["has_reference_audio"], true);
        EXPECT_EQ(profile["ready"], true);
        EXPECT_EQ(profile["sample_rate_hz"], 24'000);
        EXPECT_EQ(profile["reference_audio_path"], reference.string());
        EXPECT_EQ(profile["transcript"], "Kept words.")
            << "a blank transcript keeps the stored one";
        const auto stored = wav_shape(reference);
        EXPECT_EQ(stored.rate, 24'000u);
        EXPECT_EQ(stored.channels, 1);
        // Going from 48 kHz to 24 kHz halves the frames: 48,000 in the source become 24,000. One
        // frame of tolerance allows for rounding at an odd length.
        EXPECT_NEAR(static_cast<double>(stored.frames), source.frames / 2.0, 1.0);

        const auto again = import(path, id, second, " New words. ");
        ASSERT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(Json::parse(again.body)["transcript"], "New words.");
        EXPECT_NEAR(static_cast<double>(wav_shape(reference).frames),
                    wav_shape(second).frames / 2.0, 1.0);
        // Nothing but the record and the recording is left beside them.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(reference.parent_path())) {
            ++entries;
        }
        // The two are the metadata file and the recording, so neither a temporary file nor a copy
        // of the replaced recording stays behind.
        EXPECT_EQ(entries, 2u);
    }
    // The core would have been asked had a blank transcript been taken as missing in spite of the
    // stored one.
    EXPECT_TRUE(core->transcribed().empty()) << "every profile had a transcript";
}

// The table fixes the order of the checks. An unknown profile is reported even when the source is
// missing too, and a source that is not a regular file is reported before its extension:
// "/dev/zero" has no .wav ending and still counts as not found.
TEST_F(ProfileRoutes, ImportRefusesWhatIsNotAStoredProfileOrAPlainWavFile) {
    store({.id = "anna", .label = "Anna", .transcript = "Words."});
    const fs::path speech = wim_dax::test::speech_file("A short sample.");
    const fs::path dir = home.root() / "sources";
    fs::create_directories(dir / "folder.wav");
    // Every copy holds the same valid WAV data, so a refusal can only come from the name. A file
    // called just ".wav" has no extension by the rules of std::filesystem.
    const auto copy = [&](const char* name) {
        fs::copy_file(speech, dir / name);
        return dir / name;
    };
    const fs::path capital = copy("X.WAV");
    // Opening a pipe for reading waits until somebody writes to it. The import has to find out
    // that this is not a regular file before it opens it, or the request would hang.
    ASSERT_EQ(::mkfifo((dir / "x.wav").c_str(), 0600), 0);
    const fs::path missing = dir / "gone.wav";
    // The ids made of dots, with a path in them or empty could resolve to a folder other than a
    // profile's own. They get the same answer as an unknown id, and a valid source so that nothing
    // else can be the reason.
    const struct {
        std::string id;
        fs::path source;
        std::string error;
    } cases[] = {
        {"anna", copy(".wav"), kWavRequired},
        {"anna", copy("clip"), kWavRequired},
        {"anna", copy("a.mp3"), kWavRequired},
        {"anna", missing, "Reference audio file not found: " + missing.string()},
        {"anna", dir / "folder.wav",
         "Reference audio file not found: " + (dir / "folder.wav").string()},
        {"anna", dir / "x.wav", "Reference audio file not found: " + (dir / "x.wav").string()},
        {"anna", "/dev/zero", "Reference audio file not found: /dev/zero"},
        {"nobody", missing, "Voice profile not found."},
        {"../sources", capital, "Voice profile not found."},
        {"anna/..", capital, "Voice profile not found."},
        {".", capital, "Voice profile not found."},
        {"..", capital, "Voice profile not found."},
        {"", capital, "Voice profile not found."},
    };
    for (const char* path : kImportPaths) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + " " + c.id + " " + c.source.string());
            const auto reply = import(path, c.id, c.source);
            EXPECT_EQ(reply.status, c.error == "Voice profile not found." ? 404 : 400);
            EXPECT_EQ(reply.body, error_body(c.error));
        }
    }
    // Checked before the accepted imports below, which do write this file.
    EXPECT_FALSE(fs::exists(*tts::tts_profiles_dir() / "anna" / "reference.wav"));
    for (const char* path : kImportPaths) {
        // The extension counts in either case. The same file was the source for the refused ids,
        // which shows that the ids were what failed there.
        const auto accepted = import(path, "anna", capital);
        EXPECT_EQ(accepted.status, 200) << path << ": " << accepted.body;
    }
    // Only the accepted imports wrote a recording, and only inside the profile's folder.
    std::vector<fs::path> recordings;
    // The search covers the whole temporary home and not just the profile store, since a bad id
    // would have put its recording somewhere else.
    for (const auto& entry : fs::recursive_directory_iterator(home.root())) {
        if (entry.path().filename() == "reference.wav") {
            recordings.push_back(entry.path());
        }
    }
    EXPECT_EQ(recordings,
              (std::vector<fs::path>{*tts::tts_profiles_dir() / "anna" / "reference.wav"}));
}

// Neither profile has a transcript and neither request brings one, so both imports ask the speech
// core. The first gets words, which are stored trimmed, and the second gets an error.
TEST_F(ProfileRoutes, ABlankTranscriptIsFilledByTranscriptionWhichMayFail) {
    const fs::path speech = stereo_speech("Please transcribe this reference.");
    store({.id = "heard", .label = "Heard"});
    store({.id = "failed", .label = "Failed"});
    core->set_transcript(std::string("  Please transcribe this reference.  "));
    const auto heard = import(kImportPaths[0], "heard", speech);
    ASSERT_EQ(heard.status, 200) << heard.body;
    EXPECT_EQ(Json::parse(heard.body)["transcript"], "Please transcribe this reference.");
    const auto asked = core->transcribed();
    ASSERT_EQ(asked.size(), 1u);
    // The core hears the recording at 16 kHz: a 48 kHz source has three times as many frames. The
    // tolerance is 2 because the audio is resampled twice, first to 24 kHz and then to 16 kHz.
    EXPECT_NEAR(static_cast<double>(asked[0].size()), wav_shape(speech).frames / 3.0, 2.0)
        << "the stored reference at 16 kHz";

    wim_dax::test::LogCapture logs;
    core->set_transcript(std::unexpected(std::string("no model")));
    const auto failed = import(kImportPaths[1], "failed", speech, "");
    // A failed transcription does not fail the import. The recording is kept, the profile is ready
    // without a transcript, and the cause appears only in the log.
    ASSERT_EQ(failed.status, 200) << failed.body;
    const auto profile = Json::parse(failed.body);
    EXPECT_EQ(profile["transcript"], nullptr);
    EXPECT_EQ(profile["ready"], true);
    EXPECT_EQ(logs.count(log::Level::Warn,
                         "Could not auto-transcribe reference audio for profile 'failed': Failed "
                         "to auto-transcribe voice reference audio: no model"),
              1u);
}

// The body and the token are checked before the manager, so a caller with a malformed request
// hears about that even while transcription is not available.
TEST_F(ProfileRoutes, WithoutTheTranscriptionManagerImportAnswers503AfterTheFrameAndToken) {
    serve(false);
    store({.id = "anna", .label = "Anna"});
    const fs::path speech = wim_dax::test::speech_file("A short sample.");
    const std::string body = Json{{"profile_id", "anna"}, {"source_path", speech.string()}}.dump();
    // The empty reply in the first row means that only the status is compared there. The last two
    // rows send the same valid body and differ only in the token.
    const test::PostCase cases[] = {
        {"malformed", "{\"profile_id\":", true, 400, ""},
        {"no source", R"({"profile_id":"anna"})", true, 422,
         "Failed to deserialize the JSON body into the target type: missing field `source_path` "
         "at line 1 column 21"},
        {"no token", body, false, 401, error_body("missing or invalid x-wim-dax-api-token")},
        {"not ready", body, true, 503, error_body(kNoTranscriptionManager)},
    };
    for (const char* path : kImportPaths) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + " " + c.name);
            // The request without a token still names its content type, so the token is the one
            // thing it lacks.
            const auto reply = c.token ? api.call("POST", path, c.body)
                                       : test::send("POST", api.url(path),
                                                    {{"Content-Type", "application/json"}}, c.body);
            EXPECT_EQ(reply.status, c.status) << reply.body;
            if (!c.reply.empty()) {
                EXPECT_EQ(reply.body, c.reply);
            }
        }
    }
    EXPECT_FALSE(fs::exists(*tts::tts_profiles_dir() / "anna" / "reference.wav"));
}

// An import writes the recording and the transcript as a pair. Were two imports of one profile to
// overlap, the record could end up with the words of one and the audio of the other.
TEST_F(ProfileRoutes, ImportsOfOneProfileTakeTurns) {
    store({.id = "anna", .label = "Anna"});
    // Has its own words, so its import needs no transcription and is not stopped by the hold set
    // below.
    store({.id = "bert", .label = "Bert", .transcript = "Own words."});
    const fs::path short_one = wim_dax::test::speech_file("Short.");
    const fs::path long_one = wim_dax::test::speech_file("A much longer second recording here.");
    core->set_transcript(std::string("Heard words."));
    core->hold_transcriptions(true);
    // The first import waits in its transcription, still holding the profile's turn.
    auto first =
        std::async(std::launch::async, [&] { return import(kImportPaths[0], "anna", short_one); });
    // The second import may start only once the first is known to be inside its transcription.
    // Otherwise either could take the turn first and the expected end state would be left to
    // chance.
    ASSERT_TRUE(core->wait_for_transcriptions(1, std::chrono::seconds(60)));
    auto second = std::async(std::launch::async, [&] {
        // Brings its own transcript, so the held core cannot be what delays it. If it waits, it
        // waits for the profile's turn.
        return import(kImportPaths[1], "anna", long_one, "Second words.");
    });
    // Another profile is not held up meanwhile.
    const auto other = import(kImportPaths[0], "bert", short_one);
    EXPECT_EQ(other.status, 200) << other.body;
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the second import of the profile ran while the first was not done";
    // Must come before the calls to `get`: the first import is waiting on this hold and the second
    // on the first, so neither would return.
    core->hold_transcriptions(false);
    const auto first_reply = first.get();
    const auto second_reply = second.get();
    ASSERT_EQ(first_reply.status, 200) << first_reply.body;
    ASSERT_EQ(second_reply.status, 200) << second_reply.body;
    EXPECT_EQ(Json::parse(first_reply.body)["transcript"], "Heard words.");

    const fs::path dir = *tts::tts_profiles_dir() / "anna";
    const auto stored = tts::load_voice_profile(dir);
    ASSERT_TRUE(stored.has_value());
    // The second import ran last, so both its words and its recording have to be the stored ones.
    EXPECT_EQ(stored->transcript, "Second words.");
    EXPECT_EQ(stored->sample_rate_hz, 24'000u);
    // The fixture's sample is converted up to 24 kHz here, which gives one and a half times its
    // frames, as from 16,000 to 24,000 for a second of speech.
    EXPECT_NEAR(static_cast<double>(wav_shape(dir / "reference.wav").frames),
                wav_shape(long_one).frames * 1.5, 2.0)
        << "the recording of the import whose transcript is stored";
}

}  // namespace
}  // namespace wim_dax::http_api
