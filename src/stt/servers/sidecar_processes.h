#pragma once

// Telling the program's own speech servers from other programs: their command lines, their
// owners, the listeners of a port, and clearing a port of stale servers of ours.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::stt::servers {

using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The command line as ps shows it.
std::optional<std::string> process_command_line(pid_t pid);
// The real user id the process runs under.
std::optional<uid_t> process_user_id(pid_t pid);

// The folder the process runs in (/proc/<pid>/cwd).
std::optional<std::filesystem::path> process_working_dir(pid_t pid);

// A "-m" token followed by the module, or the module glued to it ("-mruntime.app").
bool has_module_arg(std::string_view command_line, std::string_view module);

// The marker (the application data directory) occurs in the command line, or it runs one of
// the speech servers' modules or scripts.
bool is_known_sidecar_command(std::string_view command_line, std::string_view marker);

// A known sidecar command that runs under our own user id; as root, a known command line alone
// would take in other users' processes.
bool is_own_sidecar_process(pid_t pid, const std::optional<std::string>& command_line,
                            std::string_view marker);

// The ids of lsof's "-t" output: one a line, trimmed, an optional "+", others skipped.
std::vector<pid_t> parse_listener_pids(std::string_view lsof_output);
// The first 120 characters (not bytes), then "…" when there was more.
std::string shown_command(const std::optional<std::string>& command_line);

// The processes listening on the TCP port (lsof); none when lsof cannot run.
std::vector<pid_t> list_port_listeners(std::uint16_t port);

// Stops our own servers on the port (TERM, then KILL after two seconds); a foreign listener is
// an error that names `family` ("Gemma", "Higgs", ...).
std::expected<void, std::string> clear_sidecar_port(std::uint16_t port, std::string_view family,
                                                    const Sleeper& sleep);

// "-c" with a version test exits 0: the interpreter is Python 3.11.
bool probe_python_version(const std::filesystem::path& interpreter);
// The variable's trimmed value when it names a Python 3.11; none otherwise, without a message.
std::optional<std::filesystem::path> python_from_env_var(const char* name);
// The first Python 3.11 among WIM_DAX_MLX_AUDIO_PYTHON and the usual install places.
std::optional<std::filesystem::path> find_mlx_audio_python();

}  // namespace wim_dax::stt::servers
