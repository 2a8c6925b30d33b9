// Process entry of wim_dax: the command-line client answers its subcommands itself, without
// loading what the windows and the engines need; everything else is the application, the
// program beside this one, which takes over this process with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/cli_args/cli_parser.h"
#include "cli/cli_client.h"
#include "platform/autostart/xdg_autostart.h"

namespace {

bool answered_by_client(const wim_dax::cli::CliArgs& args) {
    return args.command &&
           !std::holds_alternative<wim_dax::cli::CliCommand::SpeechAsset>(args.command->value);
}

int run_program(char** argv) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto program = (error ? std::filesystem::path(argv[0]) : self).parent_path() /
                         wim_dax::autostart::kApplicationFileName;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "Wim Dax could not start its program %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace wim_dax;
    auto parsed = cli::parse_cli_args(std::vector<std::string>(argv, argv + argc));
    if (const auto* exit = std::get_if<cli::CliExit>(&parsed)) {
        std::fputs(exit->output.c_str(), exit->to_stderr ? stderr : stdout);
        return exit->status;
    }
    const auto& args = std::get<cli::CliArgs>(parsed);
    if (answered_by_client(args)) {
        return cli::cli_client::run(*args.command);
    }
    return run_program(argv);
}
