// Every handler the running application registers, held against its row of the command table:
// it decodes the row's keys, in lower camel case, and no other.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/ui_catalogue/collect_ui_bindings.h"
#include "headless_bridge.h"
#include "shape_samples.h"
#include "support/wire_key.h"

namespace wim_dax::app {
namespace {

using nlohmann::json;
using wim_dax::test::lower_camel;

constexpr std::string_view kNowhere = "http://127.0.0.1:9";

// The calls run real bodies, so nothing they start may leave this machine, reach the desktop's
// keyring, or relaunch the test program when it ends.
class CommandCatalogueHandlers : public test::HeadlessBridge {
protected:
    CommandCatalogueHandlers() {
        home_.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        for (const char* proxy :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
            home_.set_env(proxy, kNowhere);
        }
        home_.unset_env("no_proxy");
        home_.unset_env("NO_PROXY");
        for (const char* base :
             {"WIM_DAX_HF_BASE_URL", "WIM_DAX_OLLAMA_URL", "WIM_DAX_OLLAMA_REGISTRY_URL",
              "WIM_DAX_OLLAMA_INSTALL_SCRIPT_URL", "WIM_DAX_STT_MODELS_BASE_URL",
              "WIM_DAX_WHISPER_MODELS_BASE_URL", "WIM_DAX_GITHUB_API_URL", "WIM_DAX_GITHUB_URL",
              "WIM_DAX_LAUNCH_METRICS_URL", "WIM_DAX_LLAMA_RUNTIME_URL", "WIM_DAX_MLX_AUDIO_URL",
              "WIM_DAX_TTS_SIDECAR_URL"}) {
            home_.set_env(base, kNowhere);
        }
        // Runtimes the bodies would build from packages are found as set up, and pip asks no
        // index, so that a body ends in seconds.
        home_.set_env("WIM_DAX_DENOISE_PYTHON", "/usr/bin/python3");
        home_.set_env("PIP_NO_INDEX", "1");
        // A relaunch watcher runs this, which does nothing, once the test program has ended.
        const auto relaunched = home_.root() / "relaunched-app";
        std::ofstream(relaunched) << "#!/bin/sh\nexit 0\n";
        ::chmod(relaunched.c_str(), 0700);
        home_.set_env("APPIMAGE", relaunched.string());
    }

    // The arguments object of `command` with every key of its row.
    json row_arguments(const bindings::CommandDescription& command,
                       const bindings::TypeRegistry& types) const {
        const test::SampleTexts texts{.path = (home_.root() / "no-such-file").string()};
        json arguments = json::object();
        for (const auto& argument : command.arguments) {
            arguments[lower_camel(argument.name)] = test::sample_value(argument.ty, types, texts);
        }
        return arguments;
    }

    // An answer that is no refusal of an argument.
    void expect_decoded(const std::string& command, const json& arguments,
                        std::string_view case_name) {
        const auto answer = call(command, arguments);
        const auto error = answer.value("error", "");
        EXPECT_FALSE(error.starts_with("invalid args") || error.starts_with("state not managed"))
            << command << " " << case_name << " " << arguments.dump() << ": " << error;
    }
};

std::string missing_key(const std::string& command, const std::string& key) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command +
           " missing required key " + key;
}

TEST_F(CommandCatalogueHandlers, EveryRegisteredHandlerDecodesExactlyItsRowsKeys) {
    start();
    bindings::TypeRegistry types;
    const auto commands = app::ui_catalogue::collect_ui_bindings(types);
    std::size_t checked = 0;
    for (const auto& command : commands) {
        if (!dispatcher_->contains(command.name) || command.arguments.empty()) {
            continue;
        }
        const auto arguments = row_arguments(command, types);
        expect_decoded(command.name, arguments, "with its row's keys");
        for (const auto& argument : command.arguments) {
            const auto key = lower_camel(argument.name);
            auto renamed = arguments;
            renamed[key + "X"] = renamed[key];
            renamed.erase(key);
            if (std::holds_alternative<bindings::OptionalShape>(argument.ty.value)) {
                expect_decoded(command.name, renamed, "without its optional " + key);
                continue;
            }
            EXPECT_EQ(call(command.name, renamed).value("error", ""),
                      missing_key(command.name, key))
                << command.name << " with " << key << " renamed";
        }
        ++checked;
    }
    EXPECT_GE(checked, 140u);  // the families landed so far; more join as theirs land
}

TEST_F(CommandCatalogueHandlers, HandlersOfRowsWithoutArgumentsDecodeNoKey) {
    start();
    bindings::TypeRegistry types;
    std::size_t checked = 0;
    for (const auto& command : app::ui_catalogue::collect_ui_bindings(types)) {
        if (!dispatcher_->contains(command.name) || !command.arguments.empty()) {
            continue;
        }
        expect_decoded(command.name, json::object(), "without arguments");
        ++checked;
    }
    EXPECT_GE(checked, 40u);
}

}  // namespace
}  // namespace wim_dax::app
