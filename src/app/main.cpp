// Process entry of wim_dax: a subcommand makes it the command-line client of the running
// application; otherwise it is the application (or its offline regression run).
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/run.h"
#include "app/speech_asset_setup.h"
#include "cli/cli_args/cli_parser.h"
#include "cli/cli_client.h"
#include "platform/posix/heap_arenas.h"

int main(int argc, char** argv) {
    using namespace wim_dax;
    posix::limit_heap_arenas();
    auto parsed = cli::parse_cli_args(std::vector<std::string>(argv, argv + argc));
    if (const auto* exit = std::get_if<cli::CliExit>(&parsed)) {
        std::fputs(exit->output.c_str(), exit->to_stderr ? stderr : stdout);
        return exit->status;
    }
    auto& args = std::get<cli::CliArgs>(parsed);
    if (args.command && std::holds_alternative<cli::CliCommand::SpeechAsset>(args.command->value)) {
        return app::make_shared_speech_asset();
    }
    if (args.command) {
        return cli::cli_client::run(*args.command);
    }
    app::run(std::move(args));
    return 0;
}
