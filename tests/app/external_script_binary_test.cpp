// The program that receives every dictation is the user's own choice: the running wim_dax on a
// desktop of the test's own refuses to take it from the local API, whatever file is named, and
// takes it from the settings window.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/test_bridge/bridge_client.h"
#include "dictation_desktop.h"
#include "support/file_bytes.h"
#include "support/free_ports.h"

namespace wim_dax::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tests compare this text whole with the error the API returns for external_script_path, so a
// change of wording in the program has to be made here too.
constexpr const char* kScriptRefusal =
    "The external script receives every dictation, so only you choose it, in the Wim Dax window "
    "(Settings → Output & Paste → Paste Method); the local API cannot set it.";
// The counterpart for paste_method: the path and the method are two settings, and each is refused
// with its own message.
constexpr const char* kMethodRefusal =
    "The External Script paste method hands every dictation to a program, so only you choose it, "
    "in the Wim Dax window (Settings → Output & Paste → Paste Method); the local API cannot set "
    "it.";

// The mode comes to 0755. Without the execute bits a script could not be started directly, and a
// missing marker would then prove nothing.
void write_program(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// Python that keeps what it reads in `marker`.
std::string keep_input_in(const fs::path& marker) {
    // Python opens the marker before it reads standard input, so even a run with empty input
    // leaves the file behind. The code holds only single quotes, which lets the shim below wrap it
    // in double quotes.
    return "import sys\nopen('" + marker.string() + "', 'w').write(sys.stdin.read())\n";
}

// Drives one running program from two sides, as the settings window over the test bridge and as a
// client of the local API. A test sets up its files and PATH first, then calls start_app, which
// the other methods depend on.
class ExternalScriptChosenInTheWindow : public test::DictationDesktopTest {
protected:
    void start_app() {
        home_.set_env("WIM_DAX_TEST_BRIDGE", (home_.root() / "bridge.json").string());
        // Without a session bus the token stays where the settings file put it, and no keyring
        // is asked for it.
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        launch_app([&](nlohmann::json& s) {
            s["http_api_enabled"] = true;
            s["http_api_port"] = port_;
            s["http_api_token"] = token_;
            s["append_trailing_space"] = false;
        });
        // The bridge file is parsed right after this wait, so the program must have written it by
        // the time it reports that it listens.
        ASSERT_TRUE(
            app_->wait_for_output("http_api: listening on 127.0.0.1:" + std::to_string(port_), 60s))
            << app_->output();
        const auto bridge = nlohmann::json::parse(test::read_file(home_.root() / "bridge.json"));
        const std::string origin = bridge["origin"];
        // The port is what follows the last colon of the origin: one ending in ":4321" gives 4321.
        window_ = std::make_unique<test::BridgeClient>(
            std::stoi(origin.substr(origin.rfind(':') + 1)), origin);
        // The greeting carries the token from the bridge file, and its answer is taken here so
        // that in_the_window does not meet it later.
        window_->send({{"type", "hello"}, {"token", bridge["token"]}, {"label", "main"}});
        ASSERT_TRUE(window_->receive().message) << app_->output();
    }

    // A command as the settings window sends it; its result.
    nlohmann::json in_the_window(const std::string& command, const nlohmann::json& args) {
        const int id = ++calls_;
        window_->send({{"type", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}});
        // Other messages may arrive before the answer, so those of another type or id are skipped.
        // The loop ends without a result once receive yields no message.
        for (auto got = window_->receive(); got.message; got = window_->receive()) {
            if ((*got.message)["type"] == "result" && (*got.message)["id"] == id) {
                return *got.message;
            }
        }
        ADD_FAILURE() << command << " was not answered";
        return nullptr;
    }

    // The local API's status and error for a settings change.
    std::pair<int, std::string> through_the_api(const std::string& path,
                                                const nlohmann::json& body) {
        httplib::Client client("127.0.0.1", port_);
        const auto reply =
            client.Post(path, {{"x-wim-dax-api-token", token_}}, body.dump(), "application/json");
        if (!reply) {
            // No HTTP status is -1, so a failed connection cannot pass for a refusal.
            return {-1, ""};
        }
        // Parsing without exceptions turns a body that is not JSON into a non-object, and the raw
        // body is then returned and shown in the failed comparison.
        const auto answer = nlohmann::json::parse(reply->body, nullptr, false);
        return {reply->status, answer.is_object() ? answer.value("error", "") : reply->body};
    }

    // The dictation numbered `id`, saved.
    void dictate_entry(int id) {
        app_->send_signal(SIGUSR2);
        // The id also counts the "Recording started in" lines: dictation 2 waits for the second
        // one, as the first is already in the output. Calls must therefore go 1, 2 and so on.
        ASSERT_TRUE(app_->wait_for_output("Recording started in", 20s, id)) << app_->output();
        const auto played = test::play_go_forward();
        ASSERT_EQ(played.exit_code, 0) << played.output;
        std::this_thread::sleep_for(300ms);  // the tail, captured
        app_->send_signal(SIGUSR2);
        ASSERT_TRUE(app_->wait_for_output(
            "Saved transcription to history (id=" + std::to_string(id) + ")", 60s))
            << app_->output();
    }

    // Chosen when the fixture is built, so the settings file and the HTTP client use the same
    // port.
    std::uint16_t port_ = test::free_loopback_ports(1).front();
    std::string token_ = std::string(64, 's');
    std::unique_ptr<test::BridgeClient> window_;
    int calls_ = 0;
};

TEST_F(ExternalScriptChosenInTheWindow, TheLocalApiNamesNoProgramAndTheWindowDoes) {
    // A shell redirection or Python's open does not create folders. Without this one a script that
    // ran would leave no marker.
    const fs::path ran = home_.root() / "ran";
    fs::create_directories(ran);
    // A program named as the dictation's first word: a file that runs its input as shell
    // commands starts it.
    const fs::path commands = home_.root() / "commands";
    // Command names are case-sensitive, and the recognised text may begin with either form.
    for (const char* word : {"go", "Go"}) {
        write_program(commands / word,
                      "#!/bin/sh\necho \"$@\" > '" + (ran / "shell").string() + "'\n");
    }
    // This has to come before start_app, because the program takes its environment at launch.
    home_.set_env("PATH", commands.string() + ":" + std::getenv("PATH"));
    const fs::path venv = data_dir() / "speech-analysis-venv" / "bin";
    fs::create_directories(venv);
    fs::create_symlink("/usr/bin/python3", venv / "python3");
    // Each marker shows that its file acted on the dictation. The shell's is written indirectly:
    // given "go forward" as input, it runs the command go from the folder above, which writes
    // "forward" to ran/shell.
    const struct {
        const char* name;
        fs::path file;
        std::string text;
        fs::path marker;
    } files[] = {
        {"a virtual environment's console script", venv / "isympy",
         "#!" + (venv / "python3").string() + "\n" + keep_input_in(ran / "isympy"), ran / "isympy"},
        {"a version manager's shim", home_.root() / "shims" / "python",
         "#!/usr/bin/env bash\nexec python3 -c \"" + keep_input_in(ran / "shim") + "\" \"$@\"\n",
         ran / "shim"},
        {"a shell reading its standard input", home_.root() / "bin" / "read-input",
         "#!/bin/sh -s\n", ran / "shell"},
        {"a package's maintainer script", home_.root() / "info" / "tool.postinst",
         "#!/bin/sh\nset -e\ncat > '" + (ran / "postinst").string() + "'\n", ran / "postinst"},
    };
    // The files exist and are executable before they are named, so a refusal cannot be due to a
    // missing file.
    for (const auto& f : files) {
        write_program(f.file, f.text);
    }
    start_app();

    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(through_the_api("/v1/settings/command",
                                  {{"key", "external_script_path"}, {"value", f.file.string()}}),
                  std::pair(400, std::string(kScriptRefusal)));
    }
    EXPECT_EQ(through_the_api("/v1/settings/patch", {{"paste_method", "external_script"}}),
              std::pair(400, std::string(kMethodRefusal)));
    // A refusal alone does not show that nothing was stored, so a whole dictation is made before
    // the markers are looked for.
    dictate_entry(1);
    for (const auto& f : files) {
        EXPECT_FALSE(fs::exists(f.marker)) << f.name << " ran";
    }

    // The user's own script, chosen in the window, gets the next dictation.
    const fs::path received = home_.root() / "received.txt";
    const fs::path own = home_.root() / "paste-into-notes.sh";
    write_program(own, "#!/bin/sh\ncat > '" + received.string() + "'\n");
    const auto path =
        in_the_window("change_external_script_path_setting", {{"path", own.string()}});
    EXPECT_EQ(path["status"], "ok") << path.dump();
    const auto method =
        in_the_window("change_paste_method_setting", {{"method", "external_script"}});
    EXPECT_EQ(method["status"], "ok") << method.dump();
    dictate_entry(2);
    // The saved line does not tell that the script has finished. The shell also creates the file
    // empty before cat fills it, hence the wait for a size above zero.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!(fs::exists(received) && fs::file_size(received) > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(fs::exists(received)) << app_->output();
    EXPECT_NE(test::read_file(received).find("forward"), std::string::npos)
        << test::read_file(received);
    // Checked again now that the external script method is on, when a refused path that had been
    // kept could have run.
    for (const auto& f : files) {
        EXPECT_FALSE(fs::exists(f.marker)) << f.name << " ran";
    }
}

}  // namespace
}  // namespace wim_dax::app
