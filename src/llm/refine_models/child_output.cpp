#include "llm/refine_models/child_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "platform/process/file_descriptor.h"
#include "platform/threads/thread.h"

namespace wim_dax::llm::refine_models {
namespace {

std::expected<std::string, std::string> read_to_end(int fd, std::string_view label,
                                                    std::string_view stream) {
    std::string bytes;
    char buffer[16 * 1024];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return bytes;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(
                fmt::format("Failed to read {} {}: {}", label, stream, std::strerror(errno)));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

ChildOutputReader::ChildOutputReader(std::string label, std::string stream, int fd)
    : label_(std::move(label)), stream_(std::move(stream)) {
    auto promise = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
    result_ = promise->get_future();
    // Detached: it owns the descriptor and shares the promise it fills.
    auto started = threads::spawn_detached(
        {.name = "child-output-reader"}, [promise, fd, label = label_, stream = stream_] {
            const process::FileDescriptor owned(fd);
            promise->set_value(read_to_end(owned.get(), label, stream));
        });
    if (!started) {
        ::close(fd);
    }
    started_ = started.has_value();
}

ChildOutputReader::~ChildOutputReader() {
    if (started_ && result_.valid()) {
        result_.wait();
    }
}

std::expected<std::string, std::string> ChildOutputReader::join() {
    if (!started_ || !result_.valid()) {
        return std::unexpected(fmt::format("{} {} reader stopped", label_, stream_));
    }
    try {
        return result_.get();
    } catch (const std::future_error&) {
        return std::unexpected(fmt::format("{} {} reader stopped", label_, stream_));
    }
}

}  // namespace wim_dax::llm::refine_models
