// The wim_dax binary as its users meet it: started headless in a temporary home, driven by
// signals and second launches, and read through its console and its log file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "core/version.h"
#include "settings_store_file.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fake_http_server.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"
#include "support/paced_client.h"
#include "support/temp_home.h"

namespace wim_dax::app {
namespace {

using test::read_file;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What start() waits for unless a test names another line. Tests that talk to the local API name
// its listening line instead, since a client that connects earlier would find nobody.
constexpr std::string_view kReady = test::kAppStartedLine;

// [YYYY-MM-DD][HH:MM:SS][target][LEVEL] message
bool has_line_format(std::string_view line) {
    // Compares the length before it forms the range, so it may be asked about positions beyond the
    // end of the line.
    const auto digits = [&](std::size_t at, std::size_t count) {
        return line.size() >= at + count &&
               std::all_of(line.begin() + at, line.begin() + at + count,
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    // The stamp and its brackets fill positions 0 to 22, so the target begins at 23 and a line
    // needs at least 24 characters. The size test has to come first, because the indexing after it
    // relies on it.
    if (line.size() < 24 || line[0] != '[' || !digits(1, 4) || line[5] != '-' || !digits(6, 2) ||
        line[8] != '-' || !digits(9, 2) || line.substr(11, 2) != "][" || !digits(13, 2) ||
        line[15] != ':' || !digits(16, 2) || line[18] != ':' || !digits(19, 2) ||
        line.substr(21, 2) != "][") {
        return false;
    }
    // The search starts where the target does; a hit at 23 itself means that the target is empty.
    const auto target_end = line.find("][", 23);
    if (target_end == std::string_view::npos || target_end == 23) {
        return false;
    }
    const auto rest = line.substr(target_end + 2);
    for (const std::string_view level : {"ERROR] ", "WARN] ", "INFO] ", "DEBUG] ", "TRACE] "}) {
        // The level has to be in capitals, and at least one character of message must follow it:
        // "INFO] " alone is refused.
        if (rest.starts_with(level) && rest.size() > level.size()) {
            return true;
        }
    }
    return false;
}

// Line ends are dropped, blank lines in the middle are kept, and a final line end adds no empty
// line. Empty text gives an empty vector, so a caller's at(0) throws and the test fails.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class AppBinary : public testing::Test {
protected:
    // Points the session bus at a path that does not exist, so the launched binary cannot reach
    // the desktop session of the machine the tests run on.
    AppBinary() { home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"); }

    fs::path data_dir() const { return home_.data_dir() / "com.tavrolin.wimdax"; }
    fs::path log_file() const { return data_dir() / "logs" / "wim_dax.log"; }

    // Starts the application and waits until its setup has run (said by `ready` on the console).
    std::unique_ptr<test::BackgroundProcess> start(std::vector<std::string> args = {},
                                                   std::string_view ready = kReady) {
        // The arguments are taken by value because the path of the binary goes in front of them.
        args.insert(args.begin(), WIM_DAX_BINARY);
        auto app = std::make_unique<test::BackgroundProcess>(args);
        // EXPECT and not ASSERT, because the function has to return the process either way; a
        // missing line is reported with the output so far.
        EXPECT_TRUE(app->wait_for_output(ready, 20s)) << app->output();
        return app;
    }

    // SIGTERM has to lead to an orderly end, with status 0 within kQuitWait. Tests that read the
    // whole log file call this first, as the shutdown lines are written on the way out.
    static void quit(test::BackgroundProcess& app) {
        app.send_signal(SIGTERM);
        EXPECT_EQ(app.wait(test::kQuitWait), 0) << app.output();
    }

    // Runs the binary to its end and keeps the two output streams apart. It suits launches that
    // return by themselves, while start() is for an instance that stays.
    test::SplitProcessResult launch(std::vector<std::string> args) {
        args.insert(args.begin(), WIM_DAX_BINARY);
        return test::run_process_split(args);
    }

    test::TempHome home_;
};

TEST_F(AppBinary, CommandLineMistakesEndWithStatusTwoAndNothingStarted) {
    // The first line of the error output is compared whole, so a mistake has to be reported with
    // its own wording and not just with status 2.
    const struct {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"--version"}, "error: unexpected argument '--version' found"},
        {{"transcribe"}, "error: the following required arguments were not provided:"},
        {{"transcribe", "x.wav", "--format", "xml"},
         "error: invalid value 'xml' for '--format <FORMAT>'"},
        {{"--regression-limit", "abc"},
         "error: invalid value 'abc' for '--regression-limit <REGRESSION_LIMIT>': expected a "
         "whole number of zero or more"},
        {{"listen"}, "error: unrecognized subcommand 'listen'"},
        {{"--start-hidden", "--bogus"}, "error: unexpected argument '--bogus' found"},
        {{"-d"}, "error: unexpected argument '-d' found"},
        {{"transcribe", "x.wav", "--format", "SRT"},
         "error: invalid value 'SRT' for '--format <FORMAT>'"},
        {{"--regression-limit", "five"},
         "error: invalid value 'five' for '--regression-limit <REGRESSION_LIMIT>': expected a "
         "whole number of zero or more"},
        {{"--regression-limit", "18446744073709551616"},
         "error: invalid value '18446744073709551616' for '--regression-limit "
         "<REGRESSION_LIMIT>': the number is too large"},
        {{"transcribe", "x.wav", "--debug"}, "error: unexpected argument '--debug' found"},
        {{"transcribe", "caf\xE9.wav"},
         "error: invalid UTF-8 was detected in one or more arguments"},
        {{"help", "listen"}, "error: unrecognized subcommand 'listen'"},
    };
    // Format names are case-sensitive, so SRT is refused although srt is possible.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds, hence "too
    // large" and not "expected a whole number". The byte E9 followed by a full stop is not valid
    // UTF-8. --debug is refused after the subcommand, while the next test but one passes it in
    // front.
    for (const auto& c : cases) {
        const auto result = launch(c.args);
        EXPECT_EQ(result.exit_code, 2) << c.first_line;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lines_of(result.err).at(0), c.first_line);
        EXPECT_TRUE(result.err.ends_with("\n\nFor more information, try '--help'.\n"));
    }
    const auto formats = launch({"transcribe", "x.wav", "--format", "xml"});
    EXPECT_EQ(lines_of(formats.err).at(1), "  [possible values: text, json, srt, vtt]");
    // Looked at after all the launches, so a single row that got as far as set-up would leave the
    // folder behind and fail here.
    EXPECT_FALSE(fs::exists(data_dir())) << "no logger, settings or folders before the split";
}

TEST_F(AppBinary, HelpEndsWithStatusZero) {
    // -h and --help differ: for the program itself the short form opens with its title and the
    // long one with its description. "help" gives the long form, with or without a subcommand.
    const struct {
        std::vector<std::string> args;
        const char* first_line;
    } cases[] = {
        {{"--help"}, "Top-level CLI for Wim Dax."},
        {{"-h"}, "Wim Dax - Speech to Text"},
        {{"transcribe", "--help"}, "Transcribe an audio file via the running Wim Dax instance."},
        {{"models", "-h"},
         "List the speech-to-text models the running app currently knows about, plus which one is "
         "loaded"},
        {{"health", "--help"},
         "Probe the local API and print version + status. Useful as a quick \"is the app running "
         "with the API on?\" check from scripts"},
        {{"help"}, "Top-level CLI for Wim Dax."},
        {{"help", "transcribe"}, "Transcribe an audio file via the running Wim Dax instance."},
    };
    for (const auto& c : cases) {
        const auto result = launch(c.args);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(lines_of(result.out).at(0), c.first_line);
    }
}

TEST_F(AppBinary, ASubcommandWinsOverTheRegressionRun) {
    // Plays the running instance. The subcommands find it through the port and token variables set
    // below, so no application has to be started.
    test::FakeHttpServer api;
    api.on("GET", "/v1/health",
           test::ScriptedResponse{.body = R"({"status":"ok","version":"0.1.0"})"});
    home_.set_env("WIM_DAX_API_PORT", std::to_string(api.port()));
    home_.set_env("WIM_DAX_API_TOKEN", "t");
    api.on("GET", "/v1/models",
           test::ScriptedResponse{.body = R"({"current":null,"available":["tiny"]})"});
    const auto health = launch({"--regression-manifest", "m.json", "health"});
    EXPECT_EQ(health.exit_code, 0) << health.err;
    EXPECT_EQ(health.out, "status: ok\nversion: 0.1.0\n");
    const auto models = launch({"--regression-manifest", "m.json", "models"});
    EXPECT_EQ(models.exit_code, 0) << models.err;
    EXPECT_EQ(models.out, "current: (none loaded)\navailable:\n  tiny\n");
    EXPECT_EQ(models.err, "");

    // A free port, on which no API is expected to answer. The message is about x.wav all the same,
    // so the file is read before the API is needed.
    home_.set_env("WIM_DAX_API_PORT", std::to_string(test::free_loopback_ports(1).front()));
    const auto client = launch({"--debug", "transcribe", "x.wav"});
    EXPECT_EQ(client.exit_code, 1);
    EXPECT_TRUE(client.err.starts_with("failed to read 'x.wav': ")) << client.err;

    // Zero is a valid limit, so the command line is accepted and the run itself fails for want of
    // a model: status 1, where a mistake in the arguments gives 2.
    const auto regression = launch({"--regression-limit", "0", "--regression-manifest", "m.json"});
    EXPECT_EQ(regression.exit_code, 1);
    EXPECT_EQ(regression.err,
              "Regression run failed: No selected model found. Choose a model in Wim Dax or pass "
              "--regression-model-id.\n");
    EXPECT_FALSE(fs::exists(data_dir())) << "nothing of the application is built";
}

TEST_F(AppBinary, RunsHeadlessAndLogsInTheLineFormat) {
    auto app = start();
    EXPECT_NE(app->output().find("[wim_dax][INFO] Running headless"), std::string::npos);
    EXPECT_EQ(app->output().find("[DEBUG]"), std::string::npos) << "the console shows info";
    // The log file is read after the quit, because the shutdown lines belong to what is checked
    // below.
    quit(*app);
    EXPECT_NE(app->output().find("[wim_dax][INFO] Received SIGTERM; quitting"), std::string::npos);

    const auto lines = lines_of(read_file(log_file()));
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_TRUE(has_line_format(line)) << line;
    }
    // Checks the checker: a lower-case level has to fail, or the loop above would accept lines it
    // should not.
    EXPECT_FALSE(has_line_format("[2026-01-31][09:05:07][tray][info] lower case"));
    // Compares the end of a line, since the time stamp in front changes with every run.
    const auto has = [&](std::string_view tail) {
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.ends_with(tail); });
    };
    EXPECT_TRUE(has("[signal_handle][DEBUG] Signal handlers registered (SIGUSR1, SIGUSR2)"))
        << "the file keeps debug lines";
    EXPECT_TRUE(has("[wim_dax][INFO] Starting Wim Dax shutdown"));
    // Only the coordinator, whose last sender goes with the application state, ends later.
    const auto finished = std::ranges::find_if(lines, [](const std::string& l) {
        return l.ends_with("[wim_dax][INFO] Finished Wim Dax shutdown");
    });
    // ASSERT, because the loop starts at finished + 1, which is not valid when the line was not
    // found.
    ASSERT_NE(finished, lines.end());
    for (auto later = finished + 1; later != lines.end(); ++later) {
        EXPECT_TRUE(later->ends_with(
            "[wim_dax::transcription_coordinator][DEBUG] Transcription coordinator exited"))
            << *later;
    }
}

// A kill while a voice was assembled leaves its staging folder behind; the next start clears it
// and nothing else: a resumable download, a link, a file and names of other shapes stay.
TEST_F(AppBinary, StartClearsTheStagingFoldersOfVoiceInstallsThatWereKilled) {
    const auto models = data_dir() / "models" / "tts";
    const auto uuid = "0f6c1a9e-3b2d-4c8e-9a71-5d4e3f2a1b0c";
    const auto outside = home_.root() / "outside";
    fs::create_directories(outside);
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    std::ofstream(outside / "kept.bin") << "mine";
    // The nested file makes the folder non-empty, so clearing it takes a recursive removal. In the
    // folders that stay, the same file shows that their content was left alone too.
    const auto make_staging = [](const fs::path& folder) {
        fs::create_directories(folder / "nested");
        std::ofstream(folder / "nested" / "model.onnx") << std::string(64 * 1024, 'v');
    };
    // Names that qualify are .staging-, a name, a dash and a lower-case uuid. They are looked for
    // in packs, in store and in a folder below store.
    const std::vector<fs::path> cleared = {
        models / "packs" / fmt::format(".staging-tts-sherpa-en-us-ljspeech-medium-{}", uuid),
        models / "store" / fmt::format(".staging-kokoro-{}", uuid),
        models / "store" / "MLX" / fmt::format(".staging-Kokoro-82M-{}", uuid),
    };
    for (const auto& folder : cleared)
        make_staging(folder);
    // Each of these misses the pattern in one way: no prefix, the .download- prefix, no uuid, no
    // name before the uuid, an upper-case uuid, a uuid without the prefix, and a place outside
    // models/tts.
    const std::vector<fs::path> kept = {
        models / "packs" / "tts-sherpa-en-us-ljspeech-medium",
        models / "packs" / ".download-tts-sherpa-en-us-ljspeech-medium",
        models / "packs" / ".staging-tts-sherpa-en-us-ljspeech-medium",
        models / "packs" / fmt::format(".staging-{}", uuid),
        models / "packs" / ".staging-x-0F6C1A9E-3B2D-4C8E-9A71-5D4E3F2A1B0C",
        models / "store" / fmt::format("kokoro-{}", uuid),
        data_dir() / "models" / fmt::format(".staging-x-{}", uuid),
    };
    for (const auto& folder : kept)
        make_staging(folder);
    // The link and the file below have names that qualify, so what they are has to keep them.
    // kept.bin behind the link shows that the removal did not follow it.
    const auto link = models / "store" / fmt::format(".staging-link-{}", uuid);
    fs::create_directory_symlink(outside, link);
    const auto file = models / "packs" / fmt::format(".staging-file-{}", uuid);
    std::ofstream(file) << "a file";

    auto app = start();
    quit(*app);
    for (const auto& folder : cleared) {
        EXPECT_FALSE(fs::exists(folder)) << folder;
        EXPECT_NE(app->output().find("Removed the staging folder " + folder.string() +
                                     " an interrupted download left"),
                  std::string::npos)
            << app->output();
    }
    for (const auto& folder : kept)
        EXPECT_TRUE(fs::exists(folder / "nested" / "model.onnx")) << folder;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(outside / "kept.bin"), "mine");
    EXPECT_EQ(read_file(file), "a file");
}

// A voice pack whose model is a FIFO is refused before the speech program gets it: a program
// that reads its model, as the real one does, would wait on it for ever.
TEST_F(AppBinary, AVoicePackWithAFifoForItsModelIsRefusedInsteadOfHangingSynthesis) {
    const auto port = test::free_loopback_ports(1).front();
    const std::string token(64, 'v');
    const auto pack = data_dir() / "models" / "tts" / "packs" / "tts-sherpa-en-gb-alan-medium";
    const auto program = data_dir() / "models" / "tts" / "runtime" / "sherpa-onnx-linux-x64" /
                         "bin" / "sherpa-onnx-offline-tts";
    fs::create_directories(pack / "espeak-ng-data");
    fs::create_directories(program.parent_path());
    fs::create_directories(program.parent_path().parent_path() / "lib");
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does.
    ASSERT_EQ(::mkfifo((pack / "en_GB-alan-medium.onnx").c_str(), 0600), 0);
    std::ofstream(pack / "tokens.txt") << "a 1\n";
    // The script acts as the speech program: it reads the first 16 bytes of its model, which is
    // where it would block on the FIFO, and then writes 0.05 seconds of silence. Without that
    // read, a synthesis that was not refused would simply succeed.
    std::ofstream(program) << R"SH(#!/bin/sh
for a in "$@"; do case "$a" in
  --vits-model=*) head -c 16 "${a#--vits-model=}" > /dev/null;;
  --output-filename=*) out="${a#--output-filename=}";;
esac; done
sox -n -r 16000 -c 1 -b 16 "$out" trim 0 0.05
)SH";
    // A newly written file is not executable; `add` sets the owner's bits and leaves the others as
    // they are.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
        s["selected_tts_provider_id"] = "sherpa_pack";
        s["selected_tts_model_id"] = "tts-sherpa-en-gb-alan-medium";
    });
    auto app = start({}, "http_api: listening on 127.0.0.1:" + std::to_string(port));
    httplib::Client client("127.0.0.1", port);
    // Bounds a hang: should the synthesis block, the call gives up after 60 seconds without a
    // reply, and the ASSERT below says why.
    client.set_read_timeout(60s);
    const auto reply =
        client.Post("/v1/tts/synthesize", {{"x-wim-dax-api-token", token}},
                    nlohmann::json{{"text", "Hello there."}}.dump(), "application/json");
    ASSERT_TRUE(reply) << "no answer: the synthesis waits on the FIFO\n" << app->output();
    EXPECT_NE(reply->status, 200);
    EXPECT_NE(reply->body.find("The voice pack 'tts-sherpa-en-gb-alan-medium' cannot be used: its "
                               "file '" +
                               (pack / "en_GB-alan-medium.onnx").string() +
                               "' is not a regular file. Remove the pack and download it again."),
              std::string::npos)
        << reply->body;
    quit(*app);
}

// Without a screen to read every retry fails the same way; the log says so when it begins.
TEST_F(AppBinary, AHeadlessStartSaysOnceThatTheScreenCannotBeRead) {
    // The count of consecutive failures is read from the console, so this target is let through at
    // debug while the others stay at info.
    home_.set_env("WIM_DAX_LOG", "info,screen_context=debug");
    auto app = start();
    // The second attempt comes after a back-off of 30 s.
    ASSERT_TRUE(app->wait_for_output("Consecutive failures: 2.", 60s)) << app->output();
    // One copy for both searches, since the application goes on writing.
    const std::string output = app->output();
    const std::string_view warning =
        "[screen_context][WARN] Screen context capture failed: Wim Dax cannot read this "
        "screen: screen capture needs an X11 display, a wlroots compositor with "
        "grim or a desktop portal that takes screenshots, and this session offers none "
        "of them. Retrying in";
    // At least two attempts have failed by now, so a warning for each attempt would be found a
    // second time. The text stops at "Retrying in" to leave the delay out of the comparison.
    const auto first = output.find(warning);
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;
    quit(*app);
}

TEST_F(AppBinary, TheLocalApiAnswersTheClientAndRefusesARebindingPage) {
    const auto port = test::free_loopback_ports(1).front();
    // No token is written here. The health check is answered without one, so the refusal further
    // down can be put down to the Host header.
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
    });
    auto app = start({}, "http_api: listening on 127.0.0.1:" + std::to_string(port));
    home_.set_env("WIM_DAX_API_PORT", std::to_string(port));
    const auto health = launch({"health"});
    EXPECT_EQ(health.exit_code, 0) << health.err;
    EXPECT_EQ(health.out, std::string("status: ok\nversion: ") + core::kVersion + "\n");

    // The connection does come from the loopback address and just the Host header names another
    // site, as a browser page would send whose name has been pointed at 127.0.0.1. The server
    // therefore has to judge the header, not the peer.
    httplib::Client client("127.0.0.1", port);
    const auto rebound =
        client.Get("/v1/health", {{"Host", "rebind.example:" + std::to_string(port)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_EQ(rebound->body, R"({"error":"Requests with a non-loopback Host are not allowed."})");
    quit(*app);
}

// Hostile local clients against the running program: token-less bodies trickled or sent by
// the hundred mebibytes, and headers sent a byte a second. The caller with the token and the
// health check are still answered at once, and the program's memory stays where it was.
TEST_F(AppBinary, HostileLocalClientsLeaveTheLocalApiServingItsCallers) {
    const auto port = test::free_loopback_ports(1).front();
    const std::string token(64, 'h');
    test::write_settings_store(data_dir(), [&](nlohmann::json& s) {
        s["http_api_enabled"] = true;
        s["http_api_port"] = port;
        s["http_api_token"] = token;
    });
    auto app = start({}, "http_api: listening on 127.0.0.1:" + std::to_string(port));
    // Opens a new connection for each call, so each one has to get its own turn at the server. A
    // call without an answer within the read timeout gives status -1 and fails the comparison with
    // 200.
    const auto timed_get = [&](const std::string& path) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(5s);
        const auto started = std::chrono::steady_clock::now();
        const auto reply = client.Get(path, {{"x-wim-dax-api-token", token}});
        return std::pair{reply ? reply->status : -1, std::chrono::steady_clock::now() - started};
    };
    ASSERT_EQ(timed_get("/v1/settings").first, 200) << "the token moved into the secret store";
    const std::string pid = std::to_string(app->pid());
    // Read after one authorised call, so what the program allocates for its first request is part
    // of the baseline.
    const std::size_t resident_at_start = test::resident_bytes(pid);

    constexpr std::size_t kMiB = 1 << 20;
    const auto post_head = [](const std::string& path, const std::string& headers) {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    };
    std::vector<std::unique_ptr<test::PacedClient>> refused;
    // Sixteen bodies announced as 100,000 bytes and trickled with a pause of 100 ms. The head
    // carries no token, so the answer can be given before the body is complete.
    for (int i = 0; i < 16; ++i) {
        refused.push_back(std::make_unique<test::PacedClient>(
            port, test::PacedRequest{.head = post_head("/v1/settings/patch",
                                                       "Content-Type: application/json\r\n"
                                                       "Content-Length: 100000\r\n"),
                                     .filler = 100000,
                                     .pace = 100ms}));
    }
    // Eight bodies of 100 MiB each, sent in pieces of 1 MiB without a pause: 800 MiB in all if the
    // program took them in.
    for (int i = 0; i < 8; ++i) {
        refused.push_back(std::make_unique<test::PacedClient>(
            port, test::PacedRequest{.head = post_head("/v1/transcribe",
                                                       "Content-Type: multipart/form-data; "
                                                       "boundary=x\r\nContent-Length: " +
                                                           std::to_string(100 * kMiB) + "\r\n"),
                                     .filler = 100 * kMiB,
                                     .chunk = kMiB}));
    }
    std::vector<std::unique_ptr<test::PacedClient>> slow_headers;
    // The request is 44 bytes long, so at a byte a second its headers are complete after about 44
    // seconds. Six rounds within the limits below take less, so these forty connections are still
    // unfinished while the callers are timed.
    for (int i = 0; i < 40; ++i) {
        slow_headers.push_back(std::make_unique<test::PacedClient>(
            port, test::PacedRequest{.paced = "GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                                     .pace = 1s}));
    }
    for (int round = 0; round < 6; ++round) {
        // The first path needs the token and the second does not, so both kinds of caller are
        // timed against the same load.
        for (const char* path : {"/v1/settings", "/v1/health"}) {
            const auto [status, took] = timed_get(path);
            EXPECT_EQ(status, 200) << path << ", round " << round;
            // Far below the ten seconds a held worker would take to come free.
            EXPECT_LT(took, 3s) << path << ", round " << round;
        }
        std::this_thread::sleep_for(250ms);
    }
    for (const auto& client : refused) {
        // An answer has to have arrived before its text is compared, hence ASSERT.
        ASSERT_TRUE(client->heard_within(1s));
        EXPECT_TRUE(client->answer().starts_with("HTTP/1.1 401")) << client->answer();
        // Some of a body leaves the client before the refusal arrives, so the bound is 16 MiB and
        // not zero. It tells something for the 100 MiB bodies; the small ones stay below it even
        // when sent whole.
        EXPECT_LT(client->sent(), 16 * kMiB) << "the body was never read";
    }
    // Half of one large body is the allowance, so keeping even one of the eight in memory would go
    // over it.
    EXPECT_LT(test::resident_bytes(pid), resident_at_start + 50 * kMiB);
    // Drops the forty unfinished requests before the quit, so that the shutdown does not have to
    // deal with them.
    slow_headers.clear();
    quit(*app);
}

TEST_F(AppBinary, CommandCatalogueIsBuiltOnceBeforeTheShellWithAllItsCommands) {
    auto app = start();
    quit(*app);
    const auto lines = lines_of(read_file(log_file()));
    // Keeps positions and not the lines, because the test needs both their number and their place
    // in the log.
    std::vector<std::size_t> catalogue;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("Command catalogue:") != std::string::npos) {
            catalogue.push_back(i);
        }
    }
    ASSERT_EQ(catalogue.size(), 1u) << read_file(log_file());
    // Every command and type the tables declare, in a vector sized once.
    bindings::TypeRegistry types;
    // Collecting also fills `types`, so it has to run before types.size() is read. The same number
    // is expected for the count and the capacity, which a vector that grew step by step need not
    // give.
    const auto commands = app::ui_catalogue::collect_ui_bindings(types).size();
    EXPECT_TRUE(lines[catalogue[0]].ends_with(
        fmt::format("[wim_dax][DEBUG] Command catalogue: {} commands (capacity {}), {} named types",
                    commands, commands, types.size())))
        << lines[catalogue[0]];
    // The application's state holds it when set-up, inside the shell's build, begins.
    const auto headless = std::ranges::find_if(lines, [](const std::string& l) {
        return l.find("Running headless") != std::string::npos;
    });
    ASSERT_NE(headless, lines.end());
    // The order of the lines in the file is taken as the order in time.
    EXPECT_LT(catalogue[0], static_cast<std::size_t>(headless - lines.begin()));
}

TEST_F(AppBinary, TheLogFilterVariableShapesOnlyTheConsole) {
    home_.set_env("WIM_DAX_LOG", "warn,signal_handle=debug");
    // Info is hidden on this console, so the start is recognised by a debug line that the filter
    // lets through.
    auto app = start({}, "[signal_handle][DEBUG] Signal handlers registered");
    EXPECT_EQ(app->output().find("Running headless"), std::string::npos) << "info is hidden";
    quit(*app);
    // The same line that the console left out is in the file, which shows that the filter does not
    // reach the file.
    EXPECT_NE(read_file(log_file()).find("Running headless"), std::string::npos);

    test::TempHome other;
    other.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    // Not a known level, so the value is ignored as a whole and the console goes back to info.
    // That is why start() can wait for its usual line here.
    other.set_env("WIM_DAX_LOG", "chatty");
    auto second = start();
    EXPECT_NE(second->output().find(
                  "[wim_dax][WARN] Ignoring WIM_DAX_LOG value 'chatty': 'chatty' is not a log "
                  "level (use off, error, warn, info, debug or trace); console logging falls "
                  "back to the info level"),
              std::string::npos)
        << second->output();
    EXPECT_NE(second->output().find("Running headless"), std::string::npos);
    quit(*second);
}

TEST_F(AppBinary, AnOversizedLogFromAnEarlierRunIsBegunAgain) {
    fs::create_directories(log_file().parent_path());
    // 599,999 characters and a line end make 600,000 bytes, which is enough for the next start to
    // begin the file again. Had the old content stayed, the text would start with "o" and be far
    // above the 20,000 bytes allowed below.
    std::ofstream(log_file()) << std::string(599'999, 'o') << '\n';
    auto app = start();
    quit(*app);
    const std::string text = read_file(log_file());
    EXPECT_LT(text.size(), 20'000u);
    EXPECT_TRUE(text.starts_with("[")) << "the old content is gone";
}

TEST_F(AppBinary, ASecondLaunchHandsItsRequestToTheRunningInstance) {
    home_.set_env("WIM_DAX_LOG", "info,wim_dax::actions=debug");
    // With no instance running, the flag starts the application, which carries it out once its
    // setup is done (a binding's first press is a dictation); the hand-overs below are counted
    // past what the output already holds.
    auto first = start({"--toggle-transcription"});
    // Its own dictation may come after the start is reported; counted before it, it would be
    // taken for the first hand-over's.
    ASSERT_TRUE(first->wait_for_output(
        "[wim_dax::actions][DEBUG] TranscribeAction::start called for binding: transcribe\n",
        test::kLogWait))
        << first->output();
    // The line end in the first effect matters: without it the text would also match
    // "transcribe_with_post_process". The row without arguments is a plain second launch, which
    // asks for the main window.
    const struct {
        std::vector<std::string> args;
        const char* effect;
    } cases[] = {
        {{"--toggle-transcription"},
         "[wim_dax::actions][DEBUG] TranscribeAction::start called for binding: transcribe\n"},
        {{"--toggle-post-process", "--no-tray"},
         "TranscribeAction::start called for binding: transcribe_with_post_process"},
        {{"--cancel"}, "[wim_dax][INFO] Initiating operation cancellation..."},
        {{}, "[wim_dax][INFO] There is no main window to show in a headless start"},
    };
    for (const auto& c : cases) {
        // Taken before the second launch, so that what was printed earlier can be told from what
        // this launch causes.
        const auto before = first->output();
        const auto second = launch(c.args);
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_EQ(second.out.find("Running headless"), std::string::npos)
            << "the second launch ran no setup";
        // Counts how often the effect is already there and waits for one more. For the first row
        // the start's own dictation has printed the line, so with 1 seen the wait is for the 2nd.
        std::size_t seen = 0;
        for (auto at = before.find(c.effect); at != std::string::npos;
             at = before.find(c.effect, at + 1)) {
            ++seen;
        }
        EXPECT_TRUE(first->wait_for_output(c.effect, test::kLogWait, seen + 1)) << c.effect << "\n"
                                                                                << first->output();
    }
    quit(*first);
}

TEST_F(AppBinary, ASecondLaunchByAnotherUserIsRefused) {
    // Changing to another user takes root, and setpriv is the tool that does it; without either
    // the test is skipped and not passed.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root and setpriv to launch as a second user";
    }
    auto first = start();
    // Open the way to the socket, so that only the running instance's peer check stands
    // between the other user and it.
    for (const auto& folder : {home_.root(), home_.runtime_dir(), home_.data_dir()}) {
        // 0711 lets other users pass through a folder without listing it, which is enough to reach
        // a path they already know.
        ASSERT_EQ(::chmod(folder.c_str(), 0711), 0);
    }
    // Connecting to a Unix socket needs write permission on it, which 0666 gives to everyone.
    ASSERT_EQ(::chmod((home_.runtime_dir() / "com.tavrolin.wimdax.sock").c_str(), 0666), 0);

    // User and group 65534 with the extra groups cleared, so the launch keeps no membership that
    // root had. It is otherwise the ordinary hand-over of
    // ASecondLaunchHandsItsRequestToTheRunningInstance.
    const auto other =
        test::run_process_split({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                 "--clear-groups", "--", WIM_DAX_BINARY, "--toggle-transcription"});
    EXPECT_EQ(other.exit_code, 1) << other.out << other.err;
    EXPECT_NE(other.err.find("Wim Dax is already running, and the running instance did not take "
                             "this launch's request."),
              std::string::npos)
        << other.err;
    // The refusal is checked on both sides: the launch ends with status 1 and a message, and the
    // running instance logs the user id it turned away.
    EXPECT_TRUE(
        first->wait_for_output("of user 65534: only launches by this user may reach "
                               "the running instance",
                               test::kLogWait));
    EXPECT_EQ(first->output().find("TranscribeAction::start called"), std::string::npos);
    quit(*first);
}

TEST_F(AppBinary, UserSignalsReachTheRunningInstance) {
    // The steps followed below are logged at debug by three targets, so these are raised one by
    // one and the rest stays at info.
    home_.set_env("WIM_DAX_LOG",
                  "info,signal_handle=debug,wim_dax::actions=debug,"
                  "wim_dax::transcription_coordinator=debug");
    auto app = start();
    // SIGUSR1 asks for the dictation with post-processing and SIGUSR2, further down, for the plain
    // one.
    app->send_signal(SIGUSR1);
    EXPECT_TRUE(app->wait_for_output("[signal_handle][DEBUG] Received SIGUSR1", test::kLogWait));
    EXPECT_TRUE(app->wait_for_output(
        "TranscribeAction::start called for binding: transcribe_with_post_process",
        test::kLogWait));
    // Refinement is off on a fresh home: the refined dictation says so and does not record; a
    // press before the coordinator is idle again would be refused as busy.
    EXPECT_TRUE(app->wait_for_output(
        "Refinement is off. Turn on Post Processing in Settings → AI Setup to use this shortcut.",
        test::kLogWait));
    EXPECT_TRUE(app->wait_for_output("did not begin recording; staying idle", test::kLogWait))
        << app->output();
    // A second press within the coordinator's 30 ms counts as a bounce of the first.
    std::this_thread::sleep_for(100ms);
    // Sent after the coordinator has said it is idle and the pause is over, so that this press
    // counts as a new one. The line end in the text expected below keeps the first signal's
    // binding from matching.
    app->send_signal(SIGUSR2);
    EXPECT_TRUE(app->wait_for_output("[signal_handle][DEBUG] Received SIGUSR2", test::kLogWait));
    EXPECT_TRUE(app->wait_for_output("TranscribeAction::start called for binding: transcribe\n",
                                     test::kLogWait))
        << app->output();
    // An empty result from wait() means that the process was still running after 200 ms.
    EXPECT_FALSE(app->wait(200ms)) << "the signals do not end the application";
    quit(*app);
}

TEST_F(AppBinary, TheLaunchIsReportedOnlyWhenAnalyticsAreAllowed) {
    test::FakeHttpServer metrics;
    metrics.on("POST", "/app-event", test::ScriptedResponse{.status = 204});
    home_.set_env("WIM_DAX_LAUNCH_METRICS_URL", metrics.base_url());

    // The count is taken after this run has ended, so its whole life is covered and a late report
    // would be seen.
    auto quiet = start();
    quit(*quiet);
    EXPECT_TRUE(metrics.requests().empty()) << "analytics are off by default";

    test::write_settings_store(
        data_dir(), [](nlohmann::json& value) { value["enable_usage_analytics"] = true; });
    auto reporting = start();
    // Waited for before the quit, so that the end of the process cannot get ahead of the report.
    ASSERT_TRUE(metrics.wait_for_requests(1, 10s));
    quit(*reporting);
    const auto requests = metrics.requests("POST", "/app-event");
    // Counted again after the exit, because the wait above is satisfied by the first request and
    // would not notice a second.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"event":"app_launch"})");
    EXPECT_EQ(requests[0].header("X-Wim-Dax-Metrics"), "1");
}

TEST_F(AppBinary, TheLoginItemFollowsTheSettingAtEveryStart) {
    const auto entry = home_.config_dir() / "autostart" / "com.tavrolin.wimdax.desktop";
    test::write_settings_store(data_dir(),
                               [](nlohmann::json& value) { value["autostart_enabled"] = true; });
    auto enabling = start();
    quit(*enabling);
    // ASSERT, because the entry is read next.
    ASSERT_TRUE(fs::is_regular_file(entry));
    // The path is expected in quotes, which keep a path with spaces in one piece on an Exec line.
    EXPECT_NE(read_file(entry).find(std::string("Exec=\"") + WIM_DAX_BINARY + "\""),
              std::string::npos)
        << read_file(entry);

    // The entry from the first start is still there, so this start has to remove it; not writing
    // one would not be enough.
    test::write_settings_store(data_dir(),
                               [](nlohmann::json& value) { value["autostart_enabled"] = false; });
    auto disabling = start();
    quit(*disabling);
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AppBinary, AFreshHomeStartsWithRefinementOffAndNoSystemModelChosen) {
    // Makes sure the home is fresh, or the values read at the end could come from an earlier
    // record.
    ASSERT_FALSE(fs::exists(data_dir() / "settings_store.json"));
    auto first = start();
    quit(*first);
    // The record the program stored for itself, with only the local API turned on.
    const auto port = test::free_loopback_ports(1).front();
    const std::string token(64, 'f');
    // Read after the first run has ended, so the program does not write the file while the test
    // changes it. The three keys set below are the sole changes.
    auto store = nlohmann::json::parse(read_file(data_dir() / "settings_store.json"));
    store["settings"]["http_api_enabled"] = true;
    store["settings"]["http_api_port"] = port;
    store["settings"]["http_api_token"] = token;
    std::ofstream(data_dir() / "settings_store.json") << store.dump();

    auto app = start({}, "http_api: listening on 127.0.0.1:" + std::to_string(port));
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get("/v1/settings", {{"x-wim-dax-api-token", token}});
    // ASSERT on the reply and then on its status, because the body is parsed as settings right
    // after.
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const auto settings = nlohmann::json::parse(reply->body);
    EXPECT_EQ(settings["post_process_enabled"], false);
    for (const char* key :
         {"post_process_provider_id", "translation_provider_id", "selected_llm_provider_id"}) {
        EXPECT_EQ(settings[key], "ollama") << key;
    }
    // A provider is preset but no model: the empty id means that the choice is still open.
    EXPECT_EQ(settings["selected_llm_model_id"], "");
    quit(*app);
}

}  // namespace
}  // namespace wim_dax::app
