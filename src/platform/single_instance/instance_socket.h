#pragma once

// Where the running instance listens, and the one message a second launch sends it: its
// working directory and its arguments, each ended by a NUL byte. The answer is one byte.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace wim_dax::single_instance {

struct InstanceRequest {
    std::vector<std::string> args;  // the program path first
    std::string cwd;
    // When the launching process was made (clock ticks since boot, 0 when unknown), as the
    // running instance reads it: requests can arrive out of the order they were launched in.
    std::uint64_t launched_at = 0;
};

inline constexpr char kAccepted = 'A';
inline constexpr std::size_t kMaxRequestBytes = 1 << 20;

struct InstancePaths {
    std::filesystem::path socket;
    std::filesystem::path lock;
};

// `<folder>/<identifier>.sock` and `.lock`, in `runtime_dir` when given, else in
// $XDG_RUNTIME_DIR, else in a folder of this user's own below /tmp (made with mode 0700, and
// refused when it belongs to anyone else).
std::expected<InstancePaths, std::string> instance_paths(std::string_view identifier,
                                                         const std::filesystem::path& runtime_dir);

// This process's own arguments and working directory.
InstanceRequest current_process_request();

std::string encode_request(const InstanceRequest& request);
std::expected<InstanceRequest, std::string> decode_request(std::string_view bytes);

// A connected stream socket; `connect_error` receives errno when the connection fails.
posix::UniqueFd connect_socket(const std::filesystem::path& path, int& connect_error);

}  // namespace wim_dax::single_instance
