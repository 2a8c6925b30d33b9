#pragma once

// The lines of a descriptor, one at a time, without their line ends.

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace wim_dax::posix {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line; none once the descriptor has ended or failed (a last line without its
    // end is dropped, as a writer cut off in the middle of it).
    std::optional<std::string> next() {
        while (true) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t got = ::read(fd_, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

}  // namespace wim_dax::posix
