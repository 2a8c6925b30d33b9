// The command-line client as its users meet it: the real binary against a fake local API.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/temp_home.h"

namespace wim_dax::cli {
namespace {

// The local API's switch is in a section that only the Labs switch shows.
constexpr const char* kUnreachable =
    "Open the app, turn on Settings → Diagnostics → Labs features, then Settings → Automation & "
    "Agents → Enable local API.\n";

// Gives each test a fresh home and a fake server on its own port, both set up before the
// constructor body reads the port. The variables have to be set before run starts the binary,
// since that is how the child process learns about port and token.
class CliClient : public testing::Test {
protected:
    CliClient() {
        home_.set_env("WIM_DAX_API_PORT", std::to_string(server_.port()));
        // The blanks are deliberate: the tests expect the header to carry the token without them.
        home_.set_env("WIM_DAX_API_TOKEN", " secret-token ");
        // No session bus: the keyring is never asked while a token is given.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    }

    // Runs the real binary to its end, with input as its standard input, and keeps the two output
    // streams apart so that tests can tell results from messages.
    test::SplitProcessResult run(std::vector<std::string> args, std::string_view input = {}) {
        args.insert(args.begin(), WIM_DAX_BINARY);
        return test::run_process_split(args, input);
    }

    test::TempHome home_;
    test::FakeHttpServer server_;
};

TEST_F(CliClient, HealthPrintsStatusAndVersionWithoutAToken) {
    // The unknown member x must be ignored, so a newer server can add members to its answer
    // without breaking the client.
    server_.on("GET", "/v1/health",
               test::ScriptedResponse{.body = R"({"status":"ok","version":"0.1.0","x":1})"});
    const auto result = run({"health"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "status: ok\nversion: 0.1.0\n");
    // An absent header reads as an empty string here. The token is set in the environment, so its
    // absence from the request shows that the health command does not attach it.
    EXPECT_EQ(server_.requests("GET", "/v1/health").at(0).header("x-wim-dax-api-token"), "");
}

// The client answers without loading what the windows, the sound and the engines need, which
// made each call cost a tenth of a second and 85 MiB; an application start takes over the process.
TEST_F(CliClient, TheClientLoadsNoneOfTheApplicationsLibraries) {
    // The promise holds the client still: the handler withholds the answer until the test has read
    // the process's memory map and fulfils it.
    std::promise<void> mapped;
    // A shared future can be copied, and with it the handler that captures it, which a plain
    // future would prevent.
    auto answer = mapped.get_future().share();
    server_.on("GET", "/v1/health", [answer](const test::ReceivedRequest&) {
        // The client waits for its answer while the test reads what it has loaded.
        answer.wait_for(std::chrono::minutes(2));
        return test::ScriptedResponse{.body = R"({"status":"ok","version":"0.1.0"})"};
    });
    test::BackgroundProcess client({WIM_DAX_BINARY, "health"});
    // Once the request has arrived, the client is running and has loaded what it needs to send
    // one, so the map is worth reading.
    ASSERT_TRUE(server_.wait_for_requests(1, std::chrono::seconds(60)));
    // This has to happen before the answer is released, because the client exits soon afterwards
    // and its /proc entry goes with it.
    const auto maps = test::read_file("/proc/" + std::to_string(client.pid()) + "/maps");
    mapped.set_value();
    ASSERT_EQ(client.wait(std::chrono::seconds(60)), 0) << client.output();
    // A positive check on the method: an empty or wrong map would contain none of the names below
    // and would let the loop pass for nothing.
    EXPECT_NE(maps.find("libcurl"), std::string::npos) << "the map was read from the client";
    for (const char* library : {"libgtk-3", "libwebkit2gtk", "libonnxruntime", "libopenblas",
                                "libpulse", "libavcodec", "libpocketsphinx"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
}

TEST_F(CliClient, ModelsListsThemAsTextOrJson) {
    // The replies are served in order, one for each of the three runs below, so moving a run
    // changes which answer it gets.
    server_.on(
        "GET", "/v1/models",
        std::vector<test::ScriptedResponse>{
            {.body = R"({"available":["parakeet","moonshine"],"current":"moonshine"})"},
            {.body = R"({"available":[],"current":null,"extra":true})"},
            {.status = 401, .body = R"({"error":"missing or invalid x-wim-dax-api-token"})"}});
    auto text = run({"models"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "current: moonshine\navailable:\n  parakeet\n  moonshine\n");
    EXPECT_EQ(server_.requests("GET", "/v1/models").at(0).header("x-wim-dax-api-token"),
              "secret-token");

    auto json = run({"models", "--json"});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    // The output is rebuilt from the members the client knows, not copied from the reply: extra is
    // gone, while a null current is still written out.
    EXPECT_EQ(json.out, "{\n  \"available\": [],\n  \"current\": null\n}\n");

    auto refused = run({"models"});
    EXPECT_EQ(refused.exit_code, 1);
    // Nothing goes to standard output on failure, so a script reading it cannot take an error for
    // a list of models.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "API error (401 Unauthorized): missing or invalid x-wim-dax-api-token\n");
}

// This test does without the fixture, because the fixture sets the very port variable that must be
// absent in the first half.
TEST(CliClientPort, TheSettingsPortIsUsedUnlessTheVariableNamesAnother) {
    test::TempHome home;
    // Removes a value that the environment of the test run might bring along and that would hide
    // the port from the settings.
    home.unset_env("WIM_DAX_API_PORT");
    home.set_env("WIM_DAX_API_TOKEN", "t");
    test::FakeHttpServer server;
    server.on("GET", "/v1/health",
              test::ScriptedResponse{.body = R"({"status":"ok","version":"1"})"});
    const auto data = home.data_dir() / "com.tavrolin.wimdax";
    std::filesystem::create_directories(data);
    const nlohmann::json settings = {{"http_api_port", server.port()}};
    // The second file is beyond the bound the program reads whole, for another program's member.
    for (const auto& stored :
         {nlohmann::json{{"settings", settings}},
          nlohmann::json{{"settings", settings},
                         {"other", std::string(std::size_t{17} << 20, 'o')}}}) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the binary starts. The second file carries 17 MiB in another member and must
        // still yield the port.
        std::ofstream(data / "settings_store.json") << stored.dump();
        const auto configured = test::run_process_split({WIM_DAX_BINARY, "health"});
        EXPECT_EQ(configured.exit_code, 0) << configured.err;
        EXPECT_EQ(configured.out, "status: ok\nversion: 1\n");
    }

    int elsewhere = 0;
    {
        // The server picks a port and gives it up again when the block ends, which leaves a number
        // that nothing is expected to listen on.
        test::FakeHttpServer closed;
        elsewhere = closed.port();
    }
    // The settings file still names the live server, so failing to connect proves that the
    // variable takes precedence.
    home.set_env("WIM_DAX_API_PORT", std::to_string(elsewhere));
    const auto overridden = test::run_process_split({WIM_DAX_BINARY, "health"});
    EXPECT_EQ(overridden.exit_code, 1);
    EXPECT_NE(overridden.err.find(kUnreachable), std::string::npos) << overridden.err;
}

// Another user's program on the API's port is given no token: it could be waiting for one.
TEST(CliClientPort, AListenerOfAnotherUserIsNotGivenTheToken) {
    // Changing to another user requires root, and the user has to exist; elsewhere the test is
    // skipped and does not fail.
    if (::geteuid() != 0 || test::run_process({"id", "-u", "nobody"}).exit_code != 0) {
        GTEST_SKIP() << "starting a listener as another user needs root and the user nobody";
    }
    test::TempHome home;
    int port = 0;
    {
        // The short-lived server only finds a port number, which is then passed to the Python
        // listener once it is free again.
        test::FakeHttpServer probe;
        port = probe.port();
    }
    // Prints each request line and its token header, as a stranger's listener would keep them;
    // setpriv execs in place, so the kill at the end reaches the listener itself.
    test::BackgroundProcess stranger({"setpriv", "--reuid=nobody", "--regid=nogroup",
                                      "--clear-groups", "/usr/bin/python3", "-c",
                                      R"(import http.server, sys
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print(self.path, self.headers.get("x-wim-dax-api-token"), flush=True)
        self.send_response(200); self.end_headers(); self.wfile.write(b'{"available":[]}')
server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), H)
print("ready", flush=True)
server.serve_forever())",
                                      std::to_string(port)});
    // The script prints this word after it has bound the port. Without the wait the client could
    // run too early and fail for want of a listener, not because of its owner.
    ASSERT_TRUE(stranger.wait_for_output("ready", std::chrono::seconds(10))) << stranger.output();
    home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.set_env("WIM_DAX_API_TOKEN", "secret-token");
    const auto refused = test::run_process_split({WIM_DAX_BINARY, "models"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "The program listening on 127.0.0.1:" + std::to_string(port) +
                               " runs as another user, so the local API token was not sent to "
                               "it.\n");
    // The client's message alone would not prove that the token was withheld, so the listener's
    // own record of the headers is searched as well.
    EXPECT_EQ(stranger.output().find("secret-token"), std::string::npos) << stranger.output();
}

// Where the kernel cannot tell who listens (netlink refused, as in a strict sandbox), the token
// stays home; the health check carries none and still goes.
TEST_F(CliClient, AListenerWhoseOwnerCannotBeToldIsNotGivenTheToken) {
    // Both routes have a good answer ready, so a request that slipped through would succeed and
    // show up in the exit code as well as in the list of requests.
    server_.on("GET", "/v1/models",
               test::ScriptedResponse{.body = R"({"available":[],"current":null})"});
    server_.on("GET", "/v1/health",
               test::ScriptedResponse{.body = R"({"status":"ok","version":"1"})"});
    // These are the commands that carry the token. The wrapper in front of the binary takes
    // netlink away, so the owner lookup fails with error 13.
    for (const char* command : {"models", "transcribe"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {WIM_DAX_WITHOUT_NETLINK, WIM_DAX_BINARY, command};
        if (std::string_view(command) == "transcribe") {
            args.push_back("-");
        }
        // The input matters to transcribe, which is told to read standard input; models runs with
        // the same bytes and does not need them.
        const auto refused = test::run_process_split(args, "RIFF");
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err,
                  "The program listening on 127.0.0.1:" + std::to_string(server_.port()) +
                      " could not be checked, so the local API token was not sent "
                      "to it: the kernel's socket list could not be read: "
                      "Permission denied (os error 13).\n");
    }
    // This count must be taken before the health run below, which does reach the server.
    EXPECT_TRUE(server_.requests().empty()) << "no request reached the listener";

    const auto health =
        test::run_process_split({WIM_DAX_WITHOUT_NETLINK, WIM_DAX_BINARY, "health"});
    EXPECT_EQ(health.exit_code, 0) << health.err;
    EXPECT_EQ(health.out, "status: ok\nversion: 1\n");
}

TEST_F(CliClient, TranscribeUploadsTheBytesAndPrintsTheTranscript) {
    server_.on(
        "POST", "/v1/transcribe",
        test::ScriptedResponse{
            .body =
                R"({"text":"hello there","segments":[{"text":"hello there","start_ms":0,"end_ms":1200,"speaker":2}]})"});
    // The length is given because the text contains a zero byte: built from the pointer alone, the
    // string would stop after four of its 20 bytes.
    const std::string audio("ID3\x03\x00 not really wav", 20);
    auto text = run({"transcribe", "-", "--language", "de"}, audio);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "hello there\n");
    const auto upload = server_.requests("POST", "/v1/transcribe").at(0);
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].field, "file");
    // Standard input has no file name, so the upload uses a fixed one, and the type is audio/wav
    // even though these bytes begin like an MP3 tag.
    EXPECT_EQ(upload.files[0].file_name, "audio.wav");
    EXPECT_EQ(upload.files[0].content_type, "audio/wav");
    EXPECT_EQ(upload.files[0].content, audio) << "sent unchanged, whatever it holds";
    EXPECT_EQ(upload.header("x-wim-dax-api-token"), "secret-token");

    const auto path = home_.root() / "a.wav";
    std::ofstream(path) << "RIFF";
    // The single scripted reply answers this second run too, so both formats are rendered from the
    // same data.
    auto json = run({"transcribe", path.string(), "--format", "json"});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    // As with the models, the JSON is rebuilt: speaker is dropped and the keys come out in
    // alphabetical order.
    EXPECT_EQ(json.out,
              "{\n  \"segments\": [\n    {\n      \"end_ms\": 1200,\n      \"start_ms\": 0,\n"
              "      \"text\": \"hello there\"\n    }\n  ],\n  \"text\": \"hello there\"\n}\n");
}

TEST_F(CliClient, SubtitleExportPrintsTheSegmentsAsReturned) {
    // The second timestamp can be checked by hand: 3723004 ms is 1 h (3600000), 2 min (120000), 3
    // s (3000) and 4 ms, giving 01:02:03,004. The segment with empty text is left out and uses up
    // no number, so the third segment becomes cue 2. SRT separates milliseconds with a comma,
    // WebVTT with a point.
    const struct {
        const char* format;
        const char* with_segments;
        const char* without;
    } cases[] = {
        {"srt", "1\n00:00:00,000 --> 00:00:01,500\na\n\n2\n01:02:03,004 --> 01:02:04,000\nb\n\n",
         ""},
        {"vtt",
         "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\na\n\n01:02:03.004 --> 01:02:04.000\nb\n\n",
         "WEBVTT\n\n"},
    };
    for (const auto& c : cases) {
        // The replies are scripted again for each format, because the two runs in the loop use up
        // both of them.
        server_.on(
            "POST", "/v1/transcribe",
            std::vector<test::ScriptedResponse>{
                {.body = R"({"text":"a b","segments":[{"text":"a","start_ms":0,"end_ms":1500},)"
                         R"({"text":"","start_ms":1500,"end_ms":1600},)"
                         R"({"text":"b","start_ms":3723004,"end_ms":3724000}]})"},
                {.body = R"({"text":"","segments":[]})"}});
        auto timed = run({"transcribe", "-", "--format", c.format});
        EXPECT_EQ(timed.exit_code, 0) << timed.err;
        EXPECT_EQ(timed.out, c.with_segments) << c.format;
        // Without segments the SRT output is empty, while WebVTT still prints its header line,
        // which belongs to the format and not to a cue.
        auto empty = run({"transcribe", "-", "--format", c.format});
        EXPECT_EQ(empty.exit_code, 0) << empty.err;
        EXPECT_EQ(empty.out, c.without) << c.format;
    }
}

TEST_F(CliClient, SubtitlesOfAFileUploadItsBytes) {
    server_.on(
        "POST", "/v1/transcribe",
        test::ScriptedResponse{
            .body =
                R"({"text":"one","segments":[{"text":"one","start_ms":61001,"end_ms":62500}]})"});
    const auto path = home_.root() / "talk.wav";
    // The statement's temporary stream writes and closes the file, so the client finds its full
    // content.
    std::ofstream(path, std::ios::binary) << "RIFF....WAVE";
    const auto srt = run({"transcribe", path.string(), "--format", "srt"});
    EXPECT_EQ(srt.exit_code, 0) << srt.err;
    // 61001 ms is one minute, one second and one millisecond, so the carry into minutes and the
    // zero padding are both visible.
    EXPECT_EQ(srt.out, "1\n00:01:01,001 --> 00:01:02,500\none\n\n");
    const auto vtt = run({"transcribe", path.string(), "--format", "vtt"});
    EXPECT_EQ(vtt.out, "WEBVTT\n\n00:01:01.001 --> 00:01:02.500\none\n\n");
    // Both formats ask the server anew, and each request has to contain the file's bytes as they
    // are.
    for (const auto& upload : server_.requests("POST", "/v1/transcribe")) {
        ASSERT_EQ(upload.files.size(), 1u);
        EXPECT_EQ(upload.files[0].content, "RIFF....WAVE");
    }
}

TEST_F(CliClient, TranscribeReportsWhatWentWrong) {
    // Three replies for three runs, in order: an error in JSON, whose message is taken out; an
    // error in plain text, which is shown as it stands; and a success that lacks a required
    // member.
    server_.on("POST", "/v1/transcribe",
               std::vector<test::ScriptedResponse>{
                   {.status = 401, .body = R"({"error":"missing or invalid x-wim-dax-api-token"})"},
                   {.status = 500, .content_type = "text/plain", .body = "engine crashed"},
                   {.body = R"({"text":"no segments"})"}});
    auto refused = run({"transcribe", "-"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "API error (401 Unauthorized): missing or invalid x-wim-dax-api-token\n");
    auto crashed = run({"transcribe", "-"});
    EXPECT_EQ(crashed.err, "API error (500 Internal Server Error): engine crashed\n");
    auto partial = run({"transcribe", "-"});
    // The request itself succeeded, so this is reported as an invalid response and not as an API
    // error with a status.
    EXPECT_EQ(partial.err, "invalid transcription response: missing field `segments`\n");

    const auto missing = home_.root() / "missing.wav";
    auto unread = run({"transcribe", missing.string()});
    EXPECT_EQ(unread.exit_code, 1);
    EXPECT_EQ(unread.err, "failed to read '" + missing.string() + "': No such file or directory\n");
    // Still three, one for each earlier run: the file is found missing before any request is made.
    EXPECT_EQ(server_.requests("POST", "/v1/transcribe").size(), 3u) << "nothing sent for it";
}

// What the upload route would refuse is refused before it is read: nothing without end, nothing
// beyond the upload's bound, nothing that is no file. Each ends at once and sends nothing.
TEST_F(CliClient, TranscribeRefusesInputTheUploadCannotTakeBeforeReadingIt) {
    // A reply is scripted although none should be needed, so a client that did send something
    // would leave a request behind for the check at the end.
    server_.on("POST", "/v1/transcribe", test::ScriptedResponse{.body = R"({"text":"x"})"});
    const auto folder = home_.root() / "recordings";
    std::filesystem::create_directory(folder);
    const auto fifo = home_.root() / "talk.wav";
    // The pipe has a harmless name and no writer. Opening it for reading in the usual blocking way
    // would wait for one, so the client has to judge the kind of file first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = home_.root() / "huge.wav";
    std::ofstream(huge).close();
    // Growing an empty file by its size alone gives 128 MiB, one more than the bound, without the
    // test writing that much data.
    std::filesystem::resize_file(huge, std::uintmax_t{128} << 20);
    const std::string binary = WIM_DAX_BINARY;
    // In the last row the shell receives the binary's path as $0, and the status it returns is
    // that of the pipeline's last command, the client. Standard input has no size to ask for, so
    // its 200000000 bytes, about 190 MiB, have to be cut off while reading. The complaint of head
    // about the closed pipe is thrown away, as it would spoil the comparison of the error text.
    const struct {
        std::vector<std::string> argv;
        std::string error;
    } cases[] = {
        {{binary, "transcribe", "/dev/zero"},
         "failed to read '/dev/zero': it is not a regular file\n"},
        {{binary, "transcribe", folder.string()},
         "failed to read '" + folder.string() + "': it is a folder, not a file\n"},
        {{binary, "transcribe", fifo.string()},
         "failed to read '" + fifo.string() + "': it is not a regular file\n"},
        {{binary, "transcribe", huge.string()},
         "failed to read '" + huge.string() +
             "': it is larger than 127 MiB, more than the local API takes in one upload\n"},
        {{"/bin/sh", "-c", "head -c 200000000 /dev/zero 2>/dev/null | \"$0\" transcribe -", binary},
         "failed to read stdin: it is larger than 127 MiB, more than the local API takes in one "
         "upload\n"},
    };
    for (const auto& c : cases) {
        const auto result = test::run_process_split(c.argv);
        EXPECT_EQ(result.exit_code, 1) << c.error;
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_TRUE(server_.requests().empty()) << "nothing was sent";
}

TEST(CliClientOffline, EveryCommandSaysTheApiCannotBeReached) {
    test::TempHome home;
    int port = 0;
    {
        // Opening and closing a server yields a port without a listener, so connecting is refused
        // at once instead of timing out.
        test::FakeHttpServer closed;
        port = closed.port();
    }
    home.set_env("WIM_DAX_API_PORT", std::to_string(port));
    home.set_env("WIM_DAX_API_TOKEN", "t");
    // One row for each command that talks to the API. Transcribe gets empty standard input, which
    // does not stop it from trying to connect.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"health"}, {"models", "--json"}, {"transcribe", "-"}}) {
        std::vector<std::string> argv{WIM_DAX_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto result = test::run_process_split(argv);
        EXPECT_EQ(result.exit_code, 1) << args.front();
        // Only the beginning and the end are compared; the reason between them comes from the
        // failed connection and is not fixed here.
        EXPECT_TRUE(result.err.starts_with("Could not reach the Wim Dax local API: "))
            << result.err;
        EXPECT_TRUE(result.err.ends_with(kUnreachable)) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(CliClientOffline, AMissingKeyringIsAWarningAndTheRequestStillGoes) {
    test::TempHome home;
    test::FakeHttpServer server;
    server.on("GET", "/v1/models", test::ScriptedResponse{.body = R"({"available":[]})"});
    home.set_env("WIM_DAX_API_PORT", std::to_string(server.port()));
    // This test sets no token, so the client turns to the keyring, and the address without a
    // session bus makes that lookup fail.
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const auto result = test::run_process_split({WIM_DAX_BINARY, "models", "--json"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The failed lookup costs the token but not the request, which is left for the server to
    // accept or refuse.
    EXPECT_EQ(server.requests().size(), 1U);
    // The warning goes to standard error even though the command succeeds, which keeps the JSON on
    // standard output usable. What follows the colon depends on the failing bus and is left open.
    EXPECT_TRUE(
        result.err.starts_with("warning: could not read Wim Dax local API token from keychain: "))
        << result.err;
}

}  // namespace
}  // namespace wim_dax::cli
