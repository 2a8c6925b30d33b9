// The local API of the running program: a dictation driven by two HTTP toggles on a PulseAudio
// daemon of the test's own, read back through the status and history routes, beside the
// readiness, window, device, screen-context, settings and model routes of the same headless
// instance.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_reader.h"
#include "dictation_fixture.h"
#include "local_api_fixture.h"
#include "reader/reader_record_fields.h"
#include "screen_context/ocr_models/ocr_catalog.h"
#include "settings_store_file.h"
#include "stt/engines/whisper_ggml/model_writer.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/speech_fixture.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::LocalApiBinary;
// A reference to the fixture's token, so the settings and the client's environment below use the
// very value the fixture has.
const std::string& kToken = test::kLocalApiToken;

// The checks that need an untouched program come first: an empty history, no recording, default
// model choices. The dictation follows, and the history and statistics are read only after its
// entry has been logged as saved.
TEST_F(LocalApiBinary, ADictationDrivenOverHttpIsHeardStoredAndReported) {
    test::FakeHttpServer hub;  // the model platform's collections: none listed
    // The address goes into the environment before start(), because the program gets its
    // environment when it is launched.
    home.home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    // A fatal assertion inside start() would leave only start() itself. The wrapper ends the test
    // as well, so no request goes to a program that did not come up.
    ASSERT_NO_FATAL_FAILURE(start());

    // The client's get and post give a pair of status and body, so .second is the body alone.
    const auto readiness = Json::parse(api.get("/v1/readiness").second);
    EXPECT_EQ(readiness["gates"][0]["id"], "stt_model");
    EXPECT_EQ(api.get("/v1/app/windows"), std::pair(200, std::string(R"({"windows":[]})")))
        << "a headless instance has no windows";
    // The underscore name of the request comes back as the section "story-studio" with the view
    // "listen". Comparing the whole body as text also fixes the order of the keys.
    EXPECT_EQ(
        api.post("/v1/app/navigate", R"({"view":"story_studio"})"),
        std::pair(200, std::string(R"({"section":"story-studio","status":"ok","view":"listen"})")));
    const auto devices = Json::parse(api.get("/v1/audio/devices").second);
    // The search relies on dump() without an indent, which writes no space after the colon.
    EXPECT_NE(devices["microphones"].dump().find(R"("name":"Test Microphone")"), std::string::npos)
        << devices.dump();
    // Asked before any dictation. An empty history answers 200 with the JSON value null, not 404.
    EXPECT_EQ(api.get("/v1/history/latest"), std::pair(200, std::string("null")));
    const auto [diagnostics_status, diagnostics_body] = api.get("/v1/screen-context/diagnostics");
    EXPECT_EQ(diagnostics_status, 200);
    std::vector<std::string> diagnostics_keys;
    // The ordered type keeps the keys as they stand in the body. The plain Json type would sort
    // them by name, and the comparison below would then say nothing about their order.
    const auto diagnostics = nlohmann::ordered_json::parse(diagnostics_body);
    for (const auto& [key, value] : diagnostics.items()) {
        diagnostics_keys.push_back(key);
    }
    EXPECT_EQ(diagnostics_keys,
              (std::vector<std::string>{
                  "status", "has_screen_permission", "cache_size", "latest_capture_at_ms",
                  "latest_context_age_ms", "latest_display_id", "latest_source",
                  "latest_preview_text", "last_error", "latest_capture_duration_ms",
                  "capture_health", "capture_health_reason", "capture_route"}))
        << "the running capture manager answers";
    // The key is sent with a space on either side and comes back as "app_theme", so the route
    // trims it before looking it up.
    const auto themed = Json::parse(
        api.post("/v1/settings/command", R"({"key":" app_theme ","value":"dark"})").second);
    EXPECT_EQ(themed["updated_keys"], Json::array({"app_theme"})) << themed.dump();
    EXPECT_EQ(themed["settings"]["app_theme"], "dark") << "applied by the window's own setter";
    const auto patched =
        Json::parse(api.post("/v1/settings/patch", R"({"append_trailing_space":true})").second);
    EXPECT_EQ(patched["settings"]["append_trailing_space"], true) << patched.dump();
    // Read again after the patch of another setting, which shows that the patch left the theme as
    // it was.
    EXPECT_EQ(Json::parse(api.get("/v1/settings").second)["app_theme"], "dark");
    const auto schema = Json::parse(api.get("/v1/settings/schema").second);
    Json protected_keys = Json::array();
    for (const auto& field : schema["fields"]) {
        // Collects, in the schema's own order, the fields that may not be patched. The comparison
        // with protected_fields below is between arrays, so both the members and their order must
        // agree.
        if (!field["patchable"].get<bool>()) {
            protected_keys.push_back(field["key"]);
        }
    }
    // One named member is required as well, since two empty lists would also be equal.
    EXPECT_NE(std::ranges::find(protected_keys, "external_script_path"), protected_keys.end());
    EXPECT_EQ(schema["protected_fields"], protected_keys);

    const auto [overview_status, overview_body] = api.get("/v1/model-platform");
    ASSERT_EQ(overview_status, 200) << overview_body;
    const auto overview = nlohmann::ordered_json::parse(overview_body);
    std::vector<std::string> overview_keys;
    for (const auto& [key, value] : overview.items()) {
        overview_keys.push_back(key);
    }
    EXPECT_EQ(overview_keys, (std::vector<std::string>{"stt", "llm", "tts", "selection"}));
    EXPECT_EQ(overview["selection"].size(), 10u);
    EXPECT_EQ(overview["selection"]["selected_stt_model_id"], "apple-speech-analyzer");
    // "base" is a model the program knows but does not have on disk, hence 409. A name it does not
    // know gets 404, as another test here shows.
    EXPECT_EQ(api.post("/v1/models/stt/select", R"({"model_id":"base"})"),
              std::pair(409, std::string(R"({"error":"Model not downloaded: base"})")));
    // The identifier contains a slash and must come back whole in the message.
    EXPECT_EQ(api.post("/v1/models/downloads/cancel", R"({"domain":"tts","artifact_id":"a/b"})"),
              std::pair(404, std::string(R"({"error":"No active tts download for 'a/b'."})")));
    EXPECT_EQ(api.post("/v1/models/tts/download", R"({"model_id":"vits-amy"})"),
              std::pair(404, std::string(R"({"error":"Unknown TTS pack 'vits-amy'"})")))
        << "the speech service's installer answers";

    EXPECT_EQ(api.post("/v1/dictation/toggle", "{}").second,
              R"({"status":"started","binding_id":"transcribe","recording":false})");
    // The toggle answers before the recording runs, which is why its reply still says
    // "recording":false. The speech is played only after the log reports the start, or its first
    // words could be lost.
    ASSERT_TRUE(app->wait_for_output("Recording started in", test::kLogWait)) << app->output();
    EXPECT_EQ(Json::parse(api.get("/v1/dictation/status").second)["recording"], true);
    const auto played = test::play_go_forward();
    ASSERT_EQ(played.exit_code, 0) << played.output;
    std::this_thread::sleep_for(300ms);  // the tail of the voice through the capture path
    EXPECT_EQ(api.post("/v1/dictation/stop", "{}").second,
              R"({"status":"stopping","binding_id":"transcribe","recording":true})");
    // The history was empty, so the first entry has id 1. Waiting for this line keeps the reads
    // below from running ahead of the save.
    ASSERT_TRUE(app->wait_for_output("Saved transcription to history (id=1)", test::kLogWait))
        << app->output();

    const auto latest = Json::parse(api.get("/v1/history/latest").second);
    EXPECT_EQ(latest["transcription_text"], test::kGoForwardText);
    const auto page = Json::parse(api.get("/v1/history").second);
    EXPECT_EQ(page["total"], 1);
    // The newest entry and the only entry of the page must be the same record.
    EXPECT_EQ(page["entries"][0]["id"], latest["id"]);
    const auto stats = Json::parse(api.get("/v1/stats/dictation").second);
    // The statistics come from this one dictation: its four words, spoken on a single day.
    EXPECT_EQ(stats["total_words"], 4);
    EXPECT_EQ(stats["streak_days"], 1);
    EXPECT_EQ(Json::parse(api.get("/v1/dictation/status").second)["recording"], false);
    // Cancelling is accepted with an empty body and while nothing is being recorded.
    EXPECT_EQ(api.post("/v1/app/cancel", ""), std::pair(200, std::string(R"({"status":"ok"})")));
    EXPECT_TRUE(
        app->wait_for_output("Operation cancellation completed - returned to idle state", 5s));

    stop();
}

TEST_F(LocalApiBinary, WriteRulePhraseKeyAndDictionaryRoutesChangeTheRunningProgramsStores) {
    ASSERT_NO_FATAL_FAILURE(start());

    const auto [captured_status, captured] =
        api.post("/v1/write-rules/url-capture-enabled", R"({"enabled":false})");
    EXPECT_EQ(captured_status, 200) << captured;
    EXPECT_EQ(Json::parse(captured)["url_capture_enabled"], false) << captured;
    // Read back with a separate request, so the value is known to be kept and not merely echoed by
    // the reply above.
    EXPECT_EQ(Json::parse(api.get("/v1/write-rules").second)["url_capture_enabled"], false);
    // The export is a JSON text inside a JSON object, so an empty dictionary is the string "[]"
    // and not an array.
    EXPECT_EQ(api.get("/v1/dictionary/corrections/export"),
              std::pair(200, std::string(R"({"json":"[]"})")));
    const auto dictionary = home.home.root() / "words.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program is asked to read it. Its one line must count as one import.
    std::ofstream(dictionary) << "teh => the\n";
    const auto [imported_status, imported] =
        api.post("/v1/dictionary/corrections/import", Json{{"path", dictionary.string()}}.dump());
    EXPECT_EQ(imported_status, 200) << imported;
    EXPECT_EQ(Json::parse(imported)["imported"], 1) << imported;
    const auto [key_status, key] =
        api.post("/v1/phrase-keys", R"({"id":"omw","trigger":"omw","expansion":"On my way"})");
    EXPECT_EQ(key_status, 200) << key;
    // The command-line client reads the model list of the running program.
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    // Set while the program is already running, so these variables reach only the client launched
    // next. The running program keeps the environment it was started with.
    home.home.set_env("WIM_DAX_API_TOKEN", kToken);
    // Standard output and standard error are kept apart, so that messages cannot disturb the check
    // of how the listing begins.
    const auto models = test::run_process_split({WIM_DAX_BINARY, "models"});
    EXPECT_EQ(models.exit_code, 0) << models.err;
    EXPECT_TRUE(models.out.starts_with("current: (none loaded)\navailable:\n")) << models.out;
    EXPECT_NE(models.out.find("\n  apple-speech-analyzer\n"), std::string::npos)
        << "the offline recogniser runs without a download";

    stop();
    // The file is read only after stop(), when the program no longer writes to it.
    std::ifstream stored(home.data_dir() / "settings_store.json");
    const auto settings = Json::parse(stored)["settings"];
    EXPECT_EQ(settings["write_rules_url_capture_enabled"], false);
    // The new phrase is looked for at the end of the list, so the check does not depend on how
    // many entries stand before it.
    EXPECT_EQ(settings["snippets"].back()["expansion"], "On my way");
}

// In local privacy mode, with the collections named and a Hub that would answer, the running
// program answers MCP as JSON-RPC, refuses hostile file paths and unknown ids as the caller's
// mistakes, selects its built-in recogniser and asks no collection.
TEST_F(LocalApiBinary, McpPathRefusalsStatusCodesAndAPrivateModelPlatform) {
    // The server runs and records what it is asked, so an empty list of requests at the end means
    // that the program did not ask, and not that it could not get through.
    test::FakeHttpServer hub;
    home.home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    home.home.set_env("WIMDAX_HF_STT_COLLECTION_SLUG", "acct/stt-verified");
    home.home.set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "acct/tts-verified");
    // Written before start(), with the fixture's own port and token, so the client can reach the
    // program although the settings are replaced here.
    test::write_settings_store(home.data_dir(), [&](Json& s) {
        test::offline_dictation(s);
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = kToken;
        s["local_privacy_mode"] = true;
    });
    ASSERT_NO_FATAL_FAILURE(start());

    EXPECT_EQ(api.post("/mcp", R"({"jsonrpc":"2.0","id":"p1","method":"ping"})"),
              std::pair(200, std::string(R"({"jsonrpc":"2.0","id":"p1","result":{}})")));
    // A JSON-RPC notification has no id and gets no reply object, so the answer is a bare 202.
    EXPECT_EQ(api.post("/mcp", R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
              std::pair(202, std::string()));
    // The batch holds one request that would be valid alone. It is refused for being an array,
    // with -32600, which is JSON-RPC's "Invalid Request".
    const auto [batch_status, batch] =
        api.post("/mcp", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])");
    EXPECT_EQ(batch_status, 400);
    EXPECT_EQ(Json::parse(batch)["error"]["code"], -32600) << batch;

    // The content serves as a marker: whatever the program answers, this text must not appear in
    // it.
    const auto secret = home.home.root() / "private" / "secret.env";
    std::filesystem::create_directories(secret.parent_path());
    std::ofstream(secret) << "API_KEY=hunter2\n";
    const auto link = home.home.root() / "words.txt";
    // The link has the harmless name words.txt, while the file it leads to does not, so a check of
    // the name alone would let it pass.
    std::filesystem::create_symlink(secret, link);
    // Each row is refused for a different reason: a place under /proc, a file that is itself a
    // link, and a path that is not absolute.
    const struct {
        const char* route;
        Json body;
        const char* refusal;
    } refusals[] = {
        {"/v1/reader/document", {{"source_path", "/proc/self/environ"}}, "lies in /proc"},
        {"/v1/dictionary/corrections/import", {{"path", link.string()}}, "is a link"},
        {"/v1/audio/clean", {{"path", "talk.wav"}}, "is relative"},
    };
    for (const auto& c : refusals) {
        const auto [status, body] = api.post(c.route, c.body.dump());
        EXPECT_EQ(status, 400) << c.route << ": " << body;
        EXPECT_NE(body.find(c.refusal), std::string::npos) << c.route << ": " << body;
        // The refusal may name the path but must not quote what the file holds.
        EXPECT_EQ(body.find("hunter2"), std::string::npos) << c.route;
    }

    const auto [unknown_status, unknown] =
        api.post("/v1/models/stt/select", R"({"model_id":"no-such-model"})");
    EXPECT_EQ(unknown_status, 404) << unknown;
    // The text is acceptable, so the 400 can only come from the unknown task.
    EXPECT_EQ(api.post("/v1/reader/transform", R"({"text":"Some text.","task":"nonsense"})").first,
              400);
    EXPECT_EQ(api.post("/v1/models/stt/select", R"({"model_id":"apple-speech-analyzer"})"),
              std::pair(200, std::string(R"({"status":"ok"})")))
        << "the built-in recogniser needs no download";

    const auto [overview_status, overview] = api.get("/v1/model-platform");
    ASSERT_EQ(overview_status, 200) << overview;
    // The overview still lists recognisers although no collection was asked.
    EXPECT_FALSE(Json::parse(overview)["stt"]["models"].empty());
    EXPECT_TRUE(hub.requests().empty()) << "local privacy mode keeps the overview on this machine";
    EXPECT_TRUE(app->wait_for_output("because local privacy mode is on", test::kLogWait))
        << app->output();

    stop();
}

// A NUL in a path would have the file judged and opened by the text before it while its
// extension is read from the whole; a link of /proc in the middle of a path leads into a
// process's view of the files. Both are refused by every route that takes a path, before any
// file is read or made; a link to an ordinary folder is followed as the open follows it.
TEST_F(LocalApiBinary, PathsWithANulOrThroughAProcessLinkAreRefused) {
    ASSERT_NO_FATAL_FAILURE(start());
    namespace fs = std::filesystem;
    const fs::path root = home.home.root();
    // This file has no extension. It is the one that would be opened if the import path below were
    // cut at its NUL.
    const fs::path key = root / "id_key";
    wim_dax::test::write_file(key, "API_KEY=hunter2\n");
    wim_dax::test::write_file(root / "notes.md", "# Notes\n\nWords.");
    const fs::path talk = root / "talk.wav";
    // The speech is copied into the test's home, so the audio rows have a valid input there and
    // their refusal can concern only the output path.
    fs::copy_file(wim_dax::test::speech_file("Clean this file please."), talk);
    fs::create_directories(root / "docs");
    wim_dax::test::write_file(root / "docs" / "words.txt", "teh => the\n");
    fs::create_directory_symlink(root / "docs", root / "docs-link");
    // The program's own root seen through /proc: the same files, reached by a magic link.
    fs::create_directory_symlink("/proc/self/root", root / "own-root");
    // Joined as text, because the path operator would discard its left side when the right side is
    // absolute. With a root of /tmp/h the result is /tmp/h/own-root/tmp/h, which leads through
    // /proc/self/root back to /tmp/h.
    const std::string through_proc = (root / "own-root").string() + root.string();
    // The NUL is added by count, since a literal "\0" converted to a string would be empty. For
    // id_key and ".txt", a C call sees a path ending in id_key, while the whole string ends in
    // ".txt". In the request the NUL travels as a JSON escape.
    const auto with_nul = [](const fs::path& path, std::string_view tail) {
        return path.string() + std::string(1, '\0') + std::string(tail);
    };
    const std::string nul = "The path contains a NUL character, which no file name can hold.";
    const std::string proc_link = "passes through a link of /proc";
    // The rows cover inputs and outputs apart. Where the output is the bad one, the input is a
    // good file, so an accepted request would really have tried to write.
    const struct {
        const char* name;
        const char* route;
        Json body;
        std::string refusal;
    } refusals[] = {
        {"an import cut at a NUL",
         "/v1/dictionary/corrections/import",
         {{"path", with_nul(key, ".txt")}},
         nul},
        {"a transcription cut at a NUL",
         "/v1/audio/transcribe-file",
         {{"path", with_nul(talk, ".wav")}},
         nul},
        {"a clean-up output cut at a NUL",
         "/v1/audio/clean",
         {{"path", talk.string()}, {"output_path", with_nul(root / "made.desktop", ".wav")}},
         nul},
        {"an enhancement output cut at a NUL",
         "/v1/audio/enhance",
         {{"path", talk.string()}, {"output_path", with_nul(root / "made.desktop", ".wav")}},
         nul},
        {"a reader document cut at a NUL",
         "/v1/reader/document",
         {{"source_path", with_nul(root / "notes.md", ".txt")}},
         nul},
        {"a reader export source cut at a NUL",
         "/v1/reader/export-audio",
         {{"source_path", with_nul(root / "notes.md", ".txt")}},
         nul},
        {"a reader export output cut at a NUL",
         "/v1/reader/export-audio",
         {{"source_path", (root / "notes.md").string()},
          {"output_path", with_nul(root / "made.desktop", ".wav")}},
         nul},
        {"an import through a link of /proc",
         "/v1/dictionary/corrections/import",
         {{"path", through_proc + "/docs/words.txt"}},
         proc_link},
        {"a clean-up output through a link of /proc",
         "/v1/audio/clean",
         {{"path", talk.string()}, {"output_path", through_proc + "/made.wav"}},
         proc_link},
        {"a reader document through a link of /proc",
         "/v1/reader/document",
         {{"source_path", through_proc + "/notes.md"}},
         proc_link},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        const auto [status, body] = api.post(c.route, c.body.dump());
        EXPECT_EQ(status, 400) << body;
        // Only a fragment is compared, because the message through a link of /proc also names a
        // path that differs from run to run.
        EXPECT_NE(body.find(c.refusal), std::string::npos) << body;
        EXPECT_EQ(body.find("hunter2"), std::string::npos);
    }
    // made.desktop is what the outputs would be called when cut at the NUL, and made.wav is the
    // output asked for through /proc. Neither name may exist under the root.
    EXPECT_FALSE(fs::exists(root / "made.desktop")) << "no file was made";
    EXPECT_FALSE(fs::exists(root / "made.wav"));

    // Here the folder is the link and words.txt inside it is an ordinary file. A path whose last
    // part is itself a link is refused, as the test of the MCP route shows.
    const auto [linked_status, linked] =
        api.post("/v1/dictionary/corrections/import",
                 Json{{"path", (root / "docs-link" / "words.txt").string()}}.dump());
    EXPECT_EQ(linked_status, 200) << "a linked folder is followed: " << linked;
    stop();
}

// The audio routes check the caller's files, then read and write them: swapping what stands at
// a path in between changes neither what is read nor what may be replaced.
TEST_F(LocalApiBinary, FilesSwappedBetweenTheirCheckAndTheirUseAreNotTheOnesUsed) {
    namespace fs = std::filesystem;
    const fs::path root = home.home.root();
    const fs::path shims = root / "shims";
    // The step file does not exist yet. Until a case below writes it, the wrapped programs run
    // straight through.
    const fs::path step = root / "race-step.sh";
    home.home.set_env("RACE_STEP", step.string());
    // A program that first runs the test's race step (the moment between a route's check and
    // the reading), then `program`.
    const auto racing = [&](const char* name, const std::string& program) {
        // The script runs the step if the file is there, then exec replaces the shell with the
        // real program and hands on its arguments unchanged. Each case rewrites the step file, so
        // one script serves several swaps.
        const fs::path script = shims / name;
        wim_dax::test::write_file(
            script,
            "#!/bin/sh\n[ -f \"$RACE_STEP\" ] && sh \"$RACE_STEP\"\nexec " + program + " \"$@\"\n");
        // Without the execute bit the script would be passed over in the search of PATH.
        fs::permissions(script, fs::perms::owner_all);
        return script;
    };
    racing("ffmpeg", "/usr/bin/ffmpeg");
    // The folder of scripts comes first, so a program that looks for ffmpeg by name finds the
    // script. The script calls /usr/bin/ffmpeg by its full path and therefore does not find itself
    // again.
    home.home.set_env("PATH", shims.string() + ":" + std::getenv("PATH"));
    // The extractor below is replaced by a shell script, so the interpreter given for it must be a
    // shell. The script itself then starts the real Python.
    home.home.set_env("WIM_DAX_READER_PYTHON", "/bin/sh");
    home.home.set_env(
        "WIM_DAX_READER_EXTRACTOR",
        racing("reader_extract",
               "/usr/bin/python3 '" + wim_dax::test::build_path(READER_EXTRACT_SCRIPT) + "'")
            .string());
    // The test converts with sox and not with ffmpeg, so preparing a file does not touch the
    // wrapped program.
    const auto flac = [&](const fs::path& wav, const fs::path& target) {
        const auto run = wim_dax::test::run_process({"sox", wav.string(), target.string()});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return target;
    };
    const fs::path speech = wim_dax::test::speech_file("Clean this file please.");
    const auto speech_wav = audio_toolkit::WavReader::open_file(speech);
    ASSERT_TRUE(speech_wav) << speech_wav.error();
    // The 1000.0 makes the division a floating-point one. For example, 32,000 samples at 16,000 Hz
    // give 2,000 ms. The sample count covers all channels together, so the formula holds for a
    // recording with one channel.
    const double speech_ms = 1000.0 * speech_wav->total_samples() / speech_wav->spec().sample_rate;
    const auto five_seconds_of_silence = [&](const fs::path& target) {
        // With "-n" sox has no input file, and trimming that from 0 to 5 leaves five seconds of
        // silence.
        const auto run = wim_dax::test::run_process(
            {"sox", "-n", "-r", "16000", "-c", "1", target.string(), "trim", "0", "5"});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        return target;
    };
    ASSERT_NO_FATAL_FAILURE(start());

    const fs::path talk = flac(speech, root / "talk.flac");
    five_seconds_of_silence(root / "other.flac");
    // Both files lie in one folder, so mv is a rename: the name talk.flac then leads to the
    // silence, while a file opened before goes on giving the speech.
    wim_dax::test::write_file(
        step, "mv -f '" + (root / "other.flac").string() + "' '" + talk.string() + "'\n");
    const auto [cleaned_status, cleaned] = api.post(
        "/v1/audio/clean",
        Json{{"path", talk.string()}, {"output_path", (root / "clean.wav").string()}}.dump());
    ASSERT_EQ(cleaned_status, 200) << cleaned;
    // The 50 ms allow for small differences from decoding. Silence taken by mistake would come out
    // near 5,000 ms, so the speech must not itself be about that long.
    EXPECT_NEAR(Json::parse(cleaned)["duration_ms"].get<double>(), speech_ms, 50.0)
        << "the checked speech is cleaned, not the five seconds swapped in";
    // The silence has left its old name, so the swap did happen. Without this check the test would
    // also pass if the script had never run.
    EXPECT_FALSE(fs::exists(root / "other.flac")) << "the step ran";

    const fs::path said = flac(speech, root / "said.flac");
    five_seconds_of_silence(root / "quiet.flac");
    // The first swap has used up its file, so the step is written anew for this pair.
    wim_dax::test::write_file(
        step, "mv -f '" + (root / "quiet.flac").string() + "' '" + said.string() + "'\n");
    const auto [heard_status, heard] =
        api.post("/v1/audio/transcribe-file", Json{{"path", said.string()}}.dump());
    ASSERT_EQ(heard_status, 200) << heard;
    // The exact words do not matter. Silence would give an empty text, so any text shows that the
    // speech was read.
    EXPECT_NE(Json::parse(heard)["text"].get<std::string>(), "")
        << "the checked speech is heard, not the silence swapped in: " << heard;

    const fs::path notes = root / "notes.md";
    wim_dax::test::write_file(notes, "# Checked\n\nThe words that were checked.");
    wim_dax::test::write_file(root / "other.md", "# Swapped\n\nWords swapped in.");
    // For a document the step runs in the wrapped extractor and not in ffmpeg.
    wim_dax::test::write_file(
        step, "mv -f '" + (root / "other.md").string() + "' '" + notes.string() + "'\n");
    const auto [read_status, read] =
        api.post("/v1/reader/document", Json{{"source_path", notes.string()}}.dump());
    ASSERT_EQ(read_status, 200) << read;
    const auto document = Json::parse(read);
    // The heading loses its "#" and keeps its blank line, and the words are those of the first
    // file.
    EXPECT_EQ(document["text"], "Checked\n\nThe words that were checked.") << read;
    EXPECT_EQ(document["extraction_engine"], "markdown");
    // The answer names the path the caller gave, not some other place the text was read from.
    EXPECT_EQ(document["path"], notes.string());
    EXPECT_FALSE(fs::exists(root / "other.md")) << "the step ran";

    const fs::path out = root / "enhanced.wav";
    // The output already exists as a proper WAV file, so it may be replaced at the moment of the
    // check. Only the step turns it into something that may not.
    fs::copy_file(speech, out);
    const fs::path input = flac(speech, root / "input.flac");
    // The text is written under another name and renamed into place, so the output becomes a
    // different file in one step and is not an altered WAV.
    wim_dax::test::write_file(step, "printf 'my notes' > '" + out.string() + ".tmp' && mv -f '" +
                                        out.string() + ".tmp' '" + out.string() + "'\n");
    const auto [enhanced_status, enhanced] = api.post(
        "/v1/audio/enhance", Json{{"path", input.string()}, {"output_path", out.string()}}.dump());
    // The request itself was in order and the output changed later, so this is a 500 and not the
    // 400 given for a bad path.
    EXPECT_EQ(enhanced_status, 500) << enhanced;
    EXPECT_EQ(
        Json::parse(enhanced)["error"],
        "The file '" + out.string() + "' exists and is not a WAV file, so it is not replaced.");
    // "my notes" has eight characters, so comparing up to 64 also shows that nothing was added.
    // The cut keeps a failure message short if the file is audio after all.
    EXPECT_EQ(wim_dax::test::read_file(out).substr(0, 64), "my notes")
        << "what was swapped in is left alone";
    stop();
}

TEST_F(LocalApiBinary, TheTextRecognitionModelsAreListedAndChosenThroughTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());

    const auto [models_status, models] = api.get("/v1/ocr/models");
    ASSERT_EQ(models_status, 200) << models;
    const auto catalog = Json::parse(models);
    // The expected number is taken from the catalogue itself, so adding a model needs no change
    // here.
    EXPECT_EQ(catalog["models"].size(), screen_context::ocr_models::ocr_catalog().size());
    EXPECT_EQ(catalog["install_root"], (home.data_dir() / "models" / "ocr").string());
    // The expected body is made with dump(), so the dash and the quotes are written just as the
    // JSON library writes them.
    EXPECT_EQ(api.post("/v1/ocr/select", R"({"neural_model_id":"glm-ocr"})"),
              std::pair(409, Json{{"error",
                                   "'GLM-OCR' is not installed yet \u2014 download it "
                                   "from Hugging Face or import from a folder."}}
                                 .dump()));
    // A request that names no model is accepted and is not an error.
    EXPECT_EQ(api.post("/v1/ocr/select", "{}"), std::pair(200, std::string(R"({"status":"ok"})")));
    EXPECT_EQ(api.get("/v1/ocr/downloads"), std::pair(200, std::string("[]")));

    stop();
}

TEST_F(LocalApiBinary, TheClientsUploadAndFilesOnDiskAreTranscribedByTheRunningProgram) {
    // The model is put in place before the program starts, under the file name that goes with the
    // selected model "tiny".
    const auto models = home.data_dir() / "models" / "stt";
    std::filesystem::create_directories(models);
    // The fixed seed makes the random weights repeatable. That matters because two transcriptions
    // are compared word for word below.
    std::filesystem::copy_file(stt::engines::whisper_ggml::test::cached_model({}, {.seed = 5}),
                               models / "ggml-tiny.bin");
    test::write_settings_store(home.data_dir(), [&](nlohmann::json& s) {
        s["selected_model"] = "tiny";
        s["selected_language"] = "en";
        s["audio_feedback"] = false;
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = kToken;
    });
    test::FakeHttpServer remote;
    ASSERT_NO_FATAL_FAILURE(start());

    // The clip is 48 kHz stereo, so the upload is not already in a plain mono form.
    const auto clip =
        test::speech_file("Transcribe this upload.", {.sample_rate = 48000, .channels = 2});
    const auto [uploaded_status, uploaded] = api.transcribe(test::read_file(clip));
    ASSERT_EQ(uploaded_status, 200) << uploaded;
    const auto transcript = Json::parse(uploaded);
    // Only the types are checked, as no particular words can be expected from random weights.
    ASSERT_TRUE(transcript["text"].is_string()) << uploaded;
    ASSERT_TRUE(transcript["segments"].is_array()) << uploaded;

    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", kToken);
    const auto client = test::run_process_split({WIM_DAX_BINARY, "transcribe", clip.string()});
    EXPECT_EQ(client.exit_code, 0) << client.err;
    // The client prints the text and one line end, nothing else.
    EXPECT_EQ(client.out, transcript["text"].get<std::string>() + "\n")
        << "the same model gives the command-line client the same text";

    // A space is added on both sides of the path, which the route must trim before it looks for
    // the file.
    const auto [file_status, file_body] =
        api.post("/v1/audio/transcribe-file", Json{{"path", " " + clip.string() + " "}}.dump());
    EXPECT_EQ(file_status, 200) << file_body;
    const auto on_disk = nlohmann::ordered_json::parse(file_body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : on_disk.items()) {
        keys.push_back(key);
    }
    // The keys are compared in the order in which the body gives them, which is why the answer was
    // parsed into the ordered type.
    std::vector<std::string> expected{"text", "segments", "speaker_segments", "emotion"};
    // The tiny model's weights are random: a window no temperature decodes stands in the text
    // as a sentence, and the answer then has a notice of it.
    if (on_disk["text"].get<std::string>().find("could not be transcribed") != std::string::npos)
        expected.push_back("notice");
    EXPECT_EQ(keys, expected) << file_body;
    // Paths that ffmpeg could read as an option, a protocol or a list of files are not paths
    // of a file here; nor are the kernel's files.
    for (const std::string& path : std::vector<std::string>{
             std::string("-i"), remote.base_url() + "/x.mp3", std::string("concat:a.mp3|b.mp3")}) {
        // Each of these strings fails for not being absolute. The remote address belongs to a
        // server that would record a visit, and its list of requests is checked to be empty
        // afterwards.
        EXPECT_EQ(api.post("/v1/audio/transcribe-file", Json{{"path", path}}.dump()),
                  std::pair(400, Json{{"error", "The path '" + path +
                                                    "' is relative; give an absolute path."}}
                                     .dump()));
    }
    // This path is absolute, so it is not stopped by the same rule as the three before it.
    EXPECT_EQ(api.post("/v1/audio/transcribe-file", R"({"path":"/proc/self/environ"})").first, 400);
    EXPECT_TRUE(remote.requests().empty());
    // A recording that is no WAV is the caller's fault, with the reader's reason.
    const auto broken = home.home.root() / "broken.wav";
    // The file begins with the letters RIFF, so the reader gets past the first tag and stops at
    // the second. A file with neither stops at "no RIFF tag found" instead.
    std::ofstream(broken) << "RIFF and then some words, but no recording";
    const auto [broken_status, broken_body] =
        api.post("/v1/audio/transcribe-file", Json{{"path", broken.string()}}.dump());
    EXPECT_EQ(broken_status, 400) << broken_body;
    EXPECT_EQ(Json::parse(broken_body).value("error", ""),
              "Failed to open WAV file '" + broken.string() +
                  "': Ill-formed WAVE file: no WAVE tag found")
        << broken_body;

    // The Reader and creative audio routes reach the running program's own services.
    EXPECT_EQ(
        api.post("/v1/reader/transform", R"({"text":" ","task":"notes"})"),
        std::pair(400, std::string(R"({"error":"There is no document text to transform."})")));
    const auto notes = home.home.root() / "notes.txt";
    // Closed at the end of the statement, so the words are on disk before the route reads them.
    std::ofstream(notes) << "Words for the reader.";
    const auto [document_status, document] =
        api.post("/v1/reader/document", Json{{"source_path", notes.string()}}.dump());
    EXPECT_EQ(document_status, 200) << document;
    EXPECT_EQ(Json::parse(document)["text"], "Words for the reader.") << document;
    const auto [catalog_status, catalog] = api.get("/v1/creative-audio/models");
    EXPECT_EQ(catalog_status, 200) << catalog;
    EXPECT_EQ(Json::parse(catalog)["models"].size(), 5u) << catalog;

    stop();
}

// A reading from pocketsphinx-testdata, 7.1 s long; the voice starts at about 0.15 s.
constexpr const char* kReading =
    "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";
// The upper bound for the end of the last segment and, written as 00:00:07,100, of the last
// subtitle.
constexpr std::uint64_t kReadingMs = 7100;

TEST_F(LocalApiBinary, TheSystemRecogniserHearsOneTextAtTheSameTimesWhateverRanBefore) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string reading = test::read_file(kReading);
    const std::string other = test::read_file(
        test::speech_file("Please send the quarterly report to the whole team before Friday."));
    std::vector<std::string> replies;
    // The same reading is sent four times with different speech after each run, so anything the
    // recogniser carries over from one request to the next would show as a difference.
    for (int run = 0; run < 4; ++run) {
        const auto [status, body] = api.transcribe(reading);
        ASSERT_EQ(status, 200) << body;
        replies.push_back(body);
        EXPECT_EQ(api.transcribe(other).first, 200) << "other speech between the runs";
    }
    // The bodies are compared whole, so the times of the segments must agree as well as the words.
    for (const auto& reply : replies) {
        EXPECT_EQ(reply, replies[0]) << "the same words at the same times";
    }
    const auto transcript = Json::parse(replies[0]);
    EXPECT_NE(transcript["text"].get<std::string>().find("leisure to consider"), std::string::npos)
        << replies[0];
    const auto& segments = transcript["segments"];
    ASSERT_FALSE(segments.empty()) << replies[0];
    // The voice starts at about 0.15 s. A clock that ran on from an earlier request would put the
    // first segment far later than one second.
    EXPECT_LT(segments.front()["start_ms"].get<std::uint64_t>(), 1000u) << "at the first word";
    EXPECT_LE(segments.back()["end_ms"].get<std::uint64_t>(), kReadingMs) << "within the audio";

    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", kToken);
    const auto srt =
        test::run_process_split({WIM_DAX_BINARY, "transcribe", kReading, "--format", "srt"});
    ASSERT_EQ(srt.exit_code, 0) << srt.err;
    EXPECT_TRUE(srt.out.starts_with("1\n00:00:00,")) << "the fifth run starts at its first word\n"
                                                     << srt.out;
    // The last cue holds the latest end time. The arrow with its two spaces is five characters
    // long, and the time after it is 12, as in 00:00:07,100. The digits have a fixed width, so
    // comparing them as text orders them as times.
    const auto last_cue = srt.out.rfind(" --> ");
    ASSERT_NE(last_cue, std::string::npos) << srt.out;
    EXPECT_LE(srt.out.substr(last_cue + 5, 12), "00:00:07,100") << "ends within the audio";
}

// The client sends a file's bytes as they are; the running program decodes an MP3 as the File
// Transcription page decodes one, whether the client read it from a file or from its standard
// input, and gives the WAV reader's reason for bytes that nothing decodes.
TEST_F(LocalApiBinary, TheClientsMp3IsHeardByTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());
    const auto mp3 = home.home.root() / "reading.mp3";
    // The "-nostdin" option keeps ffmpeg from reading the standard input it would share with the
    // test.
    ASSERT_EQ(test::run_process(
                  {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", kReading, mp3.string()})
                  .exit_code,
              0);
    home.home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.home.set_env("WIM_DAX_API_TOKEN", kToken);
    const auto from_file = test::run_process_split({WIM_DAX_BINARY, "transcribe", mp3.string()});
    ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
    EXPECT_NE(from_file.out.find("leisure to consider"), std::string::npos) << from_file.out;
    // A dash makes the client read standard input, and the second argument supplies the same MP3
    // bytes there. No file name is given, so the format can only be told from the bytes.
    const auto piped =
        test::run_process_split({WIM_DAX_BINARY, "transcribe", "-"}, test::read_file(mp3));
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, from_file.out);

    const auto notes = home.home.root() / "notes.txt";
    std::ofstream(notes) << "Words, not a recording.";
    // The text file is sent like any other, and the refusal comes back from the program through
    // the client's standard error with a failing exit code.
    const auto refused = test::run_process_split({WIM_DAX_BINARY, "transcribe", notes.string()});
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("could not decode WAV upload: WavReader: Ill-formed WAVE file: no "
                               "RIFF tag found"),
              std::string::npos)
        << refused.err;
    stop();
}

TEST_F(LocalApiBinary, ReaderAudioAndStoriesAreMadeByTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());

    // The system voice speaks one unit into the document's cache.
    const auto [unit_status, unit_body] = api.post(
        "/v1/reader/synthesize-unit",
        R"({"document_id":"3f2a","unit":{"id":"s0-p0-c0","text":"Hello there, reader."}})");
    ASSERT_EQ(unit_status, 200) << unit_body << app->output();
    const auto unit = Json::parse(unit_body);
    // Nothing has been spoken for this document before, so the first request cannot be answered
    // from the cache.
    EXPECT_EQ(unit["cache_hit"], false);
    // "Hello there, reader." gives one entry for each of its three words.
    EXPECT_EQ(unit["words"].size(), 3u);
    // The document's id is the name of its folder in the cache.
    EXPECT_EQ(std::filesystem::path(unit["path"].get<std::string>()).parent_path(),
              home.data_dir() / "reader" / "audio-cache" / "3f2a");

    // A document on disk becomes one WAV in the default export folder.
    const auto notes = home.home.root() / "Short notes.txt";
    // The blank line separates the two parts, which become the two units counted below.
    std::ofstream(notes) << "A first part to read.\n\nA second part.";
    const auto [export_status, export_body] = api.post(
        "/v1/reader/export-audio", Json{{"source_path", notes.string()}, {"format", "WAV"}}.dump());
    ASSERT_EQ(export_status, 200) << export_body << app->output();
    const auto exported = Json::parse(export_body);
    EXPECT_EQ(exported["unit_count"], 2);
    // The format was asked for in capitals and is reported in small letters.
    EXPECT_EQ(exported["format"], "wav");
    const std::filesystem::path book = exported["output_path"].get<std::string>();
    EXPECT_EQ(book.parent_path(), home.data_dir() / "local-api" / "reader-exports");
    // The space of the document's name has become a hyphen. What follows the name is not fixed, so
    // only the beginning is compared.
    EXPECT_TRUE(book.filename().string().starts_with("Short-notes-")) << book;
    EXPECT_GT(exported["duration_ms"].get<int>(), 500) << export_body;
    EXPECT_TRUE(std::filesystem::is_regular_file(book));

    // The story routes reach the running Story Studio.
    EXPECT_EQ(api.get("/v1/story/jobs"), std::pair(200, std::string("[]")));
    EXPECT_EQ(api.get("/v1/story/audio"), std::pair(200, std::string("[]")));
    // A complete request except for its empty cast, so the refusal can concern nothing else.
    const Json no_cast{{"render_id", ""},
                       {"title", "Tale"},
                       {"cast", Json::array()},
                       {"script_text", "Ann: Hi."},
                       {"pause_ms_between_lines", 0}};
    EXPECT_EQ(
        api.post("/v1/story/render-sync", no_cast.dump()),
        std::pair(500, std::string(R"({"error":"Add at least one character before rendering."})")));
    // The copy gets a character whose voice preset does not exist. Unlike the empty cast, this is
    // accepted into the queue and fails only when the job runs.
    auto unvoiced = no_cast;
    unvoiced["render_id"] = "queued-tale";
    unvoiced["cast"] = Json::array({{{"character_name", "Ann"}, {"preset_id", "gone"}}});
    EXPECT_EQ(api.post("/v1/story/render", unvoiced.dump()),
              std::pair(200, std::string(R"({"render_id":"queued-tale","queue_position":1})")));
    // Declared outside the loop, so that after the time has run out the assertions still have the
    // last answer to show.
    Json jobs;
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(20ms)) {
        // The job is worked on after the reply, so its state is asked for every 20 ms. The loop
        // ends as soon as the job has failed, or after 30 seconds.
        jobs = Json::parse(api.get("/v1/story/jobs").second);
        if (jobs.size() == 1 && jobs[0]["status"] == "failed") {
            break;
        }
    }
    ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
    EXPECT_EQ(jobs[0]["status"], "failed") << jobs.dump();
    EXPECT_EQ(jobs[0]["error"], "Voice preset for 'Ann' is no longer available.") << jobs.dump();

    stop();
}

TEST_F(LocalApiBinary, SpeechVoicesAndReaderDocumentsThroughTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());

    // Speaking answers once the system engine has played the text.
    EXPECT_EQ(api.post("/v1/speak", R"({"text":"  Hello from a script.  "})"),
              std::pair(200, std::string(R"({"status":"ok"})")))
        << app->output();
    // The log reaches the test's reader of the program's output on its own time.
    EXPECT_TRUE(app->wait_for_output("Speaking 1 chunk(s) with System engine", test::kLogWait))
        << app->output();
    // The logged trigger tells where the request to speak came from. Rendering to a file over HTTP
    // logs a different one.
    EXPECT_TRUE(app->wait_for_output("trigger Some(\"local_api\")", test::kLogWait))
        << app->output();

    // Rendering writes the system voice's WAV files and answers their paths.
    const auto [render_status, render_body] =
        api.post("/v1/tts/synthesize", R"({"text":"Render this sentence to a file."})");
    ASSERT_EQ(render_status, 200) << render_body << app->output();
    const auto rendered = Json::parse(render_body);
    EXPECT_EQ(rendered["status"], "ok");
    // One short sentence fits in one chunk, and each chunk gives one file.
    ASSERT_EQ(rendered["output_paths"].size(), 1u) << render_body;
    const std::filesystem::path wav = rendered["output_paths"][0].get<std::string>();
    EXPECT_EQ(wav.parent_path().filename(), "tts-cache") << wav;
    const auto reader = audio_toolkit::WavReader::open_file(wav);
    ASSERT_TRUE(reader) << wav << ": " << reader.error();
    EXPECT_EQ(reader->spec().sample_rate, 22'050u);
    EXPECT_EQ(reader->spec().channels, 1u);
    EXPECT_EQ(reader->spec().bits_per_sample, 16u);
    // At 22,050 samples a second, 2,205 samples are a tenth of a second, so a file with a header
    // and hardly any sound would fail.
    EXPECT_GT(reader->total_samples(), 2'205u) << "more than a tenth of a second";

    // The system engine in force is espeak-ng; its voices come with their six keys.
    const auto [voices_status, voices_body] = api.get("/v1/voices");
    ASSERT_EQ(voices_status, 200) << voices_body << app->output();
    const auto voices = Json::parse(voices_body);
    ASSERT_TRUE(voices.is_array()) << voices_body;
    ASSERT_FALSE(voices.empty()) << voices_body;
    for (const auto& voice : voices) {
        EXPECT_EQ(voice.size(), 6u) << voice.dump();
        EXPECT_EQ(voice["engine"], "system") << voice.dump();
        EXPECT_TRUE(voice["id"].is_string() && !voice["id"].get<std::string>().empty())
            << voice.dump();
    }

    // No voice profile is stored yet; both paths list the same store.
    EXPECT_EQ(api.get("/v1/tts/profiles"), std::pair(200, std::string("[]")));
    EXPECT_EQ(api.get("/v1/voice-clone/profiles"), std::pair(200, std::string("[]")));

    // A document opened through the Reader route shows in the library's list.
    EXPECT_EQ(api.get("/v1/reader/documents"), std::pair(200, std::string("[]")));
    const auto notes = home.home.root() / "notes.md";
    std::ofstream(notes) << "# Notes\n\nWords to read aloud.";
    const auto [open_status, open_body] =
        api.post("/v1/reader/document", Json{{"source_path", notes.string()}}.dump());
    ASSERT_EQ(open_status, 200) << open_body << app->output();
    const auto [list_status, list_body] = api.get("/v1/reader/documents");
    ASSERT_EQ(list_status, 200) << list_body;
    const auto documents = Json::parse(list_body);
    ASSERT_EQ(documents.size(), 1u) << list_body;
    // The number of keys is taken from the record's own field list, so a field added there is
    // expected here without a change.
    EXPECT_EQ(documents[0].size(), bindings::field_infos<reader::ReaderStoredDocument>().size())
        << list_body;
    // The listed document must be the one just opened and not a second record of the same file.
    EXPECT_EQ(documents[0]["id"], Json::parse(open_body)["id"]);
    EXPECT_EQ(documents[0]["path"], notes.string());
    EXPECT_EQ(documents[0]["kind"], "markdown");

    stop();
}

TEST_F(LocalApiBinary, AVoiceProfileIsCreatedAndGivenARecordingThroughTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());

    // The label is sent with spaces around it and the description as a single space. The first is
    // trimmed, and the second counts as none and comes back as null.
    const auto [create_status, create_body] =
        api.post("/v1/tts/profiles", R"({"label":"  Narrator  ","description":" "})");
    ASSERT_EQ(create_status, 200) << create_body << app->output();
    const auto created = Json::parse(create_body);
    EXPECT_EQ(created["label"], "Narrator");
    EXPECT_EQ(created["description"], nullptr);
    // A profile without a recording cannot be used yet. The import below turns this to true.
    EXPECT_EQ(created["ready"], false);
    const std::string id = created["id"];

    // A 48 kHz stereo recording is stored as the profile's 24 kHz mono reference.
    const auto sample = test::speech_file("This is how the narrator sounds.",
                                          {.sample_rate = 48'000, .channels = 2});
    const auto [import_status, import_body] = api.post(
        "/v1/voice-clone/import-sample", Json{{"profile_id", id},
                                              {"source_path", sample.string()},
                                              {"transcript", " This is how the narrator sounds. "}}
                                             .dump());
    ASSERT_EQ(import_status, 200) << import_body << app->output();
    const auto imported = Json::parse(import_body);
    EXPECT_EQ(imported["ready"], true);
    EXPECT_EQ(imported["sample_rate_hz"], 24'000);
    // The transcript is trimmed in the same way as the label.
    EXPECT_EQ(imported["transcript"], "This is how the narrator sounds.");
    const std::filesystem::path reference = imported["reference_audio_path"].get<std::string>();
    EXPECT_EQ(reference.filename(), "reference.wav");
    // The profile's id is the name of the folder that holds its recording.
    EXPECT_EQ(reference.parent_path().filename(), id);
    const auto stored = audio_toolkit::WavReader::open_file(reference);
    ASSERT_TRUE(stored) << reference << ": " << stored.error();
    EXPECT_EQ(stored->spec().sample_rate, 24'000u);
    EXPECT_EQ(stored->spec().channels, 1u);
    const auto source = audio_toolkit::WavReader::open_file(sample);
    ASSERT_TRUE(source) << sample << ": " << source.error();
    // Dividing by the channels turns samples into frames, and halving them goes from 48 kHz to 24
    // kHz. A stereo file of 96,000 samples has 48,000 frames and should be stored as 24,000. The
    // tolerance of one covers rounding.
    EXPECT_NEAR(static_cast<double>(stored->total_samples()),
                source->total_samples() / source->spec().channels / 2.0, 1.0);

    // Both list paths show the ready profile.
    for (const char* path : {"/v1/tts/profiles", "/v1/voice-clone/profiles"}) {
        const auto [list_status, list_body] = api.get(path);
        ASSERT_EQ(list_status, 200) << list_body;
        // The whole record is compared with the answer to the import, so the lists must show every
        // field just as that reply did.
        EXPECT_EQ(Json::parse(list_body), Json::array({imported})) << path;
    }

    // The voice changer finds no profile outside the store.
    EXPECT_EQ(api.post("/v1/voice-changer/convert",
                       Json{{"source_path", sample.string()}, {"profile_id", "../" + id}}.dump()),
              std::pair(404, std::string(R"({"error":"Voice profile not found."})")));

    stop();
}

TEST_F(LocalApiBinary, VoicePresetsAndLongRendersThroughTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(start());

    // Three paragraphs too long to share a chunk, about 3,000 characters in all: espeak-ng
    // renders one WAV per chunk, and the shorter paragraphs give the shorter files.
    const std::string sentence = "A quiet river runs past the old mill every day.";
    std::string text;
    // The sentence has 47 characters. With single spaces between the copies, the paragraphs come
    // to 1,103, 959 and 815 characters. They must stay in falling order, because the test tells
    // the files apart by their length.
    for (const int copies : {23, 20, 17}) {
        if (!text.empty()) {
            text += "\n\n";
        }
        for (int i = 0; i < copies; ++i) {
            // A space goes before each copy but the first, so a paragraph does not begin with one.
            text += (i == 0 ? "" : " ") + sentence;
        }
    }
    const auto [render_status, render_body] =
        api.post("/v1/tts/synthesize", Json{{"text", text}}.dump());
    ASSERT_EQ(render_status, 200) << render_body << app->output();
    const auto paths = Json::parse(render_body)["output_paths"];
    ASSERT_EQ(paths.size(), 3u) << render_body;
    std::vector<std::uint64_t> lengths;
    for (const auto& path : paths) {
        const auto reader = audio_toolkit::WavReader::open_file(path.get<std::string>());
        ASSERT_TRUE(reader) << path << ": " << reader.error();
        EXPECT_EQ(reader->spec().sample_rate, 22'050u);
        EXPECT_EQ(reader->spec().channels, 1u);
        EXPECT_EQ(reader->spec().bits_per_sample, 16u);
        lengths.push_back(reader->total_samples());
    }
    EXPECT_GT(lengths[0], lengths[1]) << "the paths come in text order";
    EXPECT_GT(lengths[1], lengths[2]) << "the paths come in text order";
    EXPECT_TRUE(
        app->wait_for_output("Rendering 3 story chunk(s) with System engine", test::kLogWait))
        << app->output();
    // This trigger differs from the "local_api" that speaking aloud logs, so the log tells the two
    // routes apart.
    EXPECT_TRUE(app->wait_for_output("trigger Some(\"local_api_tts_synthesize\")", test::kLogWait))
        << app->output();

    // A preset made over HTTP becomes active; an older one activated takes its place.
    const auto [first_status, first_body] = api.post(
        "/v1/tts/presets",
        R"({"label":"Narrator","provider_id":"system_builtin","model_id":"system_builtin","voice_id":"gmw/en","tuning":{"tempo_rate":1.2}})");
    ASSERT_EQ(first_status, 200) << first_body << app->output();
    const auto [second_status, second_body] =
        api.post("/v1/tts/presets",
                 R"({"provider_id":"system_builtin","model_id":"system_builtin","tuning":{}})");
    ASSERT_EQ(second_status, 200) << second_body;
    const std::string narrator = Json::parse(first_body)["id"];
    // The second preset was made later and is the active one by now, so this request has a real
    // change to make.
    const auto [active_status, active_body] =
        api.post("/v1/tts/presets/active", Json{{"preset_id", narrator}}.dump());
    ASSERT_EQ(active_status, 200) << active_body;
    EXPECT_EQ(Json::parse(active_body)["label"], "Narrator");
    const auto [list_status, list_body] = api.get("/v1/tts/presets");
    ASSERT_EQ(list_status, 200) << list_body;
    const auto listed = Json::parse(list_body);
    // At least two and not exactly two, so presets from elsewhere do no harm. The two made here
    // must still come first.
    ASSERT_GE(listed.size(), 2u) << list_body;
    EXPECT_EQ(listed[0]["id"], Json::parse(second_body)["id"]) << "newest first";
    EXPECT_EQ(listed[1]["id"], narrator);

    stop();
    std::ifstream stored(home.data_dir() / "settings_store.json");
    const auto settings = Json::parse(stored)["settings"];
    EXPECT_EQ(settings["tts_active_preset_id"], narrator);
    // Only the first preset names a voice, so this value shows that activating a preset also makes
    // its voice the selected one.
    EXPECT_EQ(settings["selected_tts_voice_id"], "gmw/en");
    // The file keeps the presets in the order of the list, with the newer, unnamed one at index 0.
    EXPECT_EQ(settings["tts_voice_presets"][1]["label"], "Narrator");
}

}  // namespace
}  // namespace wim_dax::app
