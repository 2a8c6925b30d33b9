#pragma once

// Reading a file that must be a regular one of bounded size. The open never waits (a FIFO or a
// device is judged, not read), the judgement is made on the descriptor that was opened, and no
// more than the bound plus one byte is ever read, so a file that grows meanwhile is caught too.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace wim_dax::posix {

struct ReadRefusal {
    enum class Kind {
        Missing,     // nothing stands at the path
        NotAFile,    // a folder, a FIFO, a device or a socket
        TooLarge,    // more than the bound
        Unreadable,  // the system refused the open or the read
    };
    Kind kind = Kind::Unreadable;
    // Why, as a clause: "it is a folder, not a file", "Permission denied".
    std::string reason;
};

// The bytes of the regular file at `path` (links followed) of at most `max_bytes`.
std::expected<std::string, ReadRefusal> read_regular_file(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes);

// At most `max_bytes` from `fd` up to its end; TooLarge when there is more.
std::expected<std::string, ReadRefusal> read_bounded(int fd, std::uint64_t max_bytes);

// "16 MiB", "512 KiB" or "100 bytes": a bound as the refusals name it.
std::string byte_bound_text(std::uint64_t bytes);

}  // namespace wim_dax::posix
