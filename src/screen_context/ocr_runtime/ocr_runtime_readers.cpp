#include "screen_context/ocr_runtime/ocr_runtime_readers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::screen_context::ocr_runtime {
namespace {

constexpr std::string_view kLogTarget = "screen_context::ocr_runtime";
constexpr std::size_t kBufferSize = 8192;

// Hands each line to `take` until it returns false or the output ends; a line left without a
// line feed at the end counts too. The error text of a failed read or a line that is not UTF-8.
std::optional<std::string> read_lines(int fd, const std::function<bool(std::string)>& take) {
    std::string pending;
    char buffer[kBufferSize];
    std::optional<std::string> failure;
    // False once the reading ends.
    const auto deliver = [&](std::string line) {
        if (!text::is_valid_utf8(line)) {
            failure = "stream did not contain valid UTF-8";
            return false;
        }
        return take(std::move(line));
    };
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::string(std::strerror(errno));
        }
        if (got == 0) {
            if (!pending.empty()) {
                deliver(std::move(pending));
            }
            return failure;
        }
        // What was kept from earlier reads holds no line feed.
        const std::size_t scanned = pending.size();
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end = pending.find('\n', scanned); end != std::string::npos;
             end = pending.find('\n', start)) {
            const bool carriage_return = end > start && pending[end - 1] == '\r';
            if (!deliver(pending.substr(start, end - start - (carriage_return ? 1 : 0)))) {
                return failure;
            }
            start = end + 1;
        }
        pending.erase(0, start);
    }
}

}  // namespace

void log_ocr_runtime_stderr(posix::UniqueFd pipe, std::string label) {
    (void)read_lines(pipe.get(), [&](std::string line) {
        log::warn(kLogTarget, "ocr-runtime[{}]: {}", label, text::trim(line));
        return true;
    });
}

void read_ocr_runtime_stdout(posix::UniqueFd pipe, threads::Sender<std::string> lines,
                             std::string label) {
    const auto failure =
        read_lines(pipe.get(), [&](std::string line) { return lines.send(std::move(line)); });
    if (failure) {
        log::debug(kLogTarget, "ocr-runtime stdout read failed for {}: {}", label, *failure);
    }
}

}  // namespace wim_dax::screen_context::ocr_runtime
