/*
 * Chooses the socket and lock paths, converts a launch request to and from bytes, and opens the
 * client's connection. instance_paths takes the first usable folder and checks that the socket
 * path fits a Unix address, which connect_socket relies on when it copies the path. encode_request
 * and decode_request must agree on the layout: the working directory first, then the arguments,
 * each closed by a NUL.
 */
#include "platform/single_instance/instance_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/core.h>

#include "platform/posix/system_error.h"

namespace wim_dax::single_instance {
namespace {

std::expected<std::filesystem::path, std::string> private_tmp_folder(std::string_view identifier) {
    const std::filesystem::path folder =
        fmt::format("/tmp/{}-{}", identifier, static_cast<unsigned>(::geteuid()));
    // An existing folder is accepted here, because the checks below decide whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(fmt::format("The folder {} cannot be made: {}.", folder.string(),
                                           posix::system_error_text(errno)));
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test. The
    // mask 077 refuses any group or other permission: 0700 passes, 0750 does not.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        return std::unexpected(
            fmt::format("The folder {} is not a private folder of this user, so it is not used.",
                        folder.string()));
    }
    return folder;
}

std::expected<std::filesystem::path, std::string> runtime_folder(
    std::string_view identifier, const std::filesystem::path& runtime_dir) {
    if (!runtime_dir.empty()) {
        return runtime_dir;
    }
    // A relative or empty value is ignored, and the folder below /tmp is used instead.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg);
    }
    return private_tmp_folder(identifier);
}

}  // namespace

std::expected<InstancePaths, std::string> instance_paths(std::string_view identifier,
                                                         const std::filesystem::path& runtime_dir) {
    auto folder = runtime_folder(identifier, runtime_dir);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    InstancePaths paths{*folder / fmt::format("{}.sock", identifier),
                        *folder / fmt::format("{}.lock", identifier)};
    // `>=` keeps one byte for the closing NUL: with the 108 bytes of Linux, 107 is the longest
    // path.
    if (paths.socket.native().size() >= sizeof(sockaddr_un::sun_path)) {
        return std::unexpected(
            fmt::format("The socket path {} is too long.", paths.socket.string()));
    }
    return paths;
}

InstanceRequest current_process_request() {
    InstanceRequest request;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    // The kernel ends each argument with a NUL, so empty arguments are kept and the last NUL adds
    // no extra one.
    while (std::getline(cmdline, arg, '\0')) {
        request.args.push_back(arg);
    }
    // With an error code the call does not throw; a working directory that cannot be read is sent
    // as an empty string.
    std::error_code error;
    request.cwd = std::filesystem::current_path(error).string();
    return request;
}

std::string encode_request(const InstanceRequest& request) {
    std::string bytes = request.cwd;
    bytes += '\0';
    for (const auto& arg : request.args) {
        bytes += arg;
        bytes += '\0';
    }
    return bytes;
}

std::expected<InstanceRequest, std::string> decode_request(std::string_view bytes) {
    // The closing NUL guarantees that each find below succeeds, so `end` is never npos.
    if (bytes.empty() || bytes.back() != '\0') {
        return std::unexpected(std::string("The request is incomplete."));
    }
    InstanceRequest request;
    std::size_t start = 0;
    bool first = true;
    while (start < bytes.size()) {
        // For "/a", NUL, "p", NUL, NUL, `end` is 2, 4 and 5: the directory "/a", then the
        // arguments "p" and "".
        const auto end = bytes.find('\0', start);
        std::string part(bytes.substr(start, end - start));
        start = end + 1;
        if (first) {
            request.cwd = std::move(part);
            first = false;
        } else {
            request.args.push_back(std::move(part));
        }
    }
    return request;
}

posix::UniqueFd connect_socket(const std::filesystem::path& path, int& connect_error) {
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        connect_error = errno;
        return fd;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // errno is saved before the return closes the descriptor, which could change it.
        connect_error = errno;
        return {};
    }
    connect_error = 0;
    return fd;
}

}  // namespace wim_dax::single_instance
