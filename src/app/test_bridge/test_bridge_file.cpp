/*
 * Puts a text under a path so that a reader finds either the former content or the whole new text,
 * and ties the file's life to an object. write() fills a sibling in the same folder, renames it
 * over the path and returns the object; destroying that object unlinks the path.
 */
#include "app/test_bridge/test_bridge_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/core.h>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"

namespace wim_dax::app {

std::expected<std::unique_ptr<TestBridgeFile>, std::string> TestBridgeFile::write(
    const std::filesystem::path& path, std::string_view text) {
    // mkstemp makes the sibling with mode 0600 and a name nobody else holds.
    std::string sibling = path.string() + ".XXXXXX";
    posix::UniqueFd file(::mkstemp(sibling.data()));
    if (!file) {
        return std::unexpected(fmt::format("Could not write the test bridge file {}: {}",
                                           path.string(), posix::system_error_text(errno)));
    }
    const bool written = ::fchmod(file.get(), 0600) == 0 && posix::write_all(file.get(), text) &&
                         ::fsync(file.get()) == 0;
    // Saved before the descriptor is closed, since closing may change errno.
    const int error = errno;
    file = posix::UniqueFd();
    if (!written || ::rename(sibling.c_str(), path.c_str()) != 0) {
        // A failed rename has just set errno; a failure before it is reported from the saved
        // value.
        const int reason = written ? errno : error;
        ::unlink(sibling.c_str());
        return std::unexpected(fmt::format("Could not write the test bridge file {}: {}",
                                           path.string(), posix::system_error_text(reason)));
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TestBridgeFile>(new TestBridgeFile(path));
}

TestBridgeFile::~TestBridgeFile() {
    ::unlink(path_.c_str());
}

}  // namespace wim_dax::app
