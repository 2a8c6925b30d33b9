/*
 * Gives each child's standard error a detached thread that reads the pipe, cuts the stream into
 * lines, logs them at debug level and keeps the latest in a tail shared with the starter. Bytes
 * pass from drain through LineSplitter to keep_line and into StderrTailLines, whose mutex guards
 * the lines and the closed flag. Closing the tail is the drain's last step, which lets
 * stderr_tail_after_exit wait for the final lines before quoting them.
 */
#include "platform/process/stderr_drain.h"

#include <cerrno>
#include <vector>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"

namespace wim_dax::process {
namespace {

constexpr std::string_view kLogTarget = "utils";
constexpr std::size_t kReadBufferBytes = 8192;

void keep_line(std::string_view label, const StderrTail& tail, std::string_view bytes) {
    // A child may write bytes that are not UTF-8 (a locale of its own, binary noise). Such a
    // line is repaired rather than ending the drain: a closed pipe would kill the child with
    // SIGPIPE on its next write.
    std::string line = text::utf8_lossy(bytes);
    if (log::enabled(log::Level::Debug, kLogTarget)) {
        log::debug(kLogTarget, "{}: {}", label, text::trim_ascii_end(line));
    }
    tail->append(std::move(line));
}

// Splits the stream into lines of at most `limit` bytes: a longer line is handed on cut and
// marked once, and its rest is skipped up to the next line feed.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t limit) : limit_(limit) {}

    // Lines may span several calls: an unfinished one waits in pending_, and skipping_ remembers
    // that the rest of a cut line is still to be dropped. An empty line is handed on too.
    template <typename Keep>
    void feed(std::string_view bytes, const Keep& keep) {
        while (!bytes.empty()) {
            const auto end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            if (!skipping_) {
                // Takes one byte beyond the limit, which tells a line that is too long from one
                // that just fits. With a limit of 4, "abcd" is kept whole, while "abcdef" is
                // gathered as "abcde", cut to "abcd" and marked. Between steps pending_ never
                // exceeds the limit, so the subtraction cannot wrap.
                pending_.append(piece.substr(0, limit_ + 1 - pending_.size()));
                if (pending_.size() > limit_) {
                    pending_.resize(limit_);
                    keep(pending_ + fmt::format(" [line cut at {} bytes]", limit_));
                    pending_.clear();
                    skipping_ = true;
                }
            }
            if (end == std::string_view::npos) {
                return;
            }
            if (!skipping_) {
                keep(pending_);
            }
            pending_.clear();
            // The line feed ends the skipping, so the next line is gathered afresh.
            skipping_ = false;
            bytes.remove_prefix(end + 1);
        }
    }

    // Hands on a last line that the child ended without a line feed; call it once, after the final
    // feed.
    template <typename Keep>
    void finish(const Keep& keep) {
        if (!pending_.empty() && !skipping_) {
            keep(pending_);
        }
    }

private:
    std::size_t limit_;
    std::string pending_;
    bool skipping_ = false;
};

void drain(const std::string& label, const posix::UniqueFd& pipe, const StderrTail& tail,
           std::size_t line_limit) {
    std::vector<char> buffer(kReadBufferBytes);
    LineSplitter lines(line_limit);
    const auto keep = [&](std::string_view line) { keep_line(label, tail, line); };
    for (;;) {
        const ssize_t n = ::read(pipe.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of stream and a failed read both end the drain; what was gathered so far is still
        // kept.
        if (n <= 0) {
            break;
        }
        lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), keep);
    }
    lines.finish(keep);
    // Must follow finish, or a waiter could read the tail before its last line is in.
    tail->close();
}

}  // namespace

void StderrTailLines::append(std::string line) {
    std::lock_guard lock(mutex_);
    // The oldest line makes room first, so at most kStderrTailLines are held.
    if (lines_.size() >= kStderrTailLines) {
        lines_.pop_front();
    }
    lines_.push_back(std::move(line));
}

std::string StderrTailLines::joined() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += lines_[i];
    }
    return text;
}

void StderrTailLines::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    closed_changed_.notify_all();
}

bool StderrTailLines::wait_closed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so a tail already closed returns true at once;
    // false means the time ran out first.
    return closed_changed_.wait_for(lock, timeout, [this] { return closed_; });
}

StderrTail spawn_stderr_drain(std::string_view label, posix::UniqueFd pipe,
                              std::size_t line_limit) {
    auto tail = std::make_shared<StderrTailLines>();
    auto shared_pipe = std::make_shared<posix::UniqueFd>(std::move(pipe));
    // Detached: it holds the pipe and the tail by shared pointer; it ends with the child.
    auto started =
        threads::spawn_detached({.name = fmt::format("stderr-drain-{}", label)},
                                [label = std::string(label), shared_pipe, tail, line_limit] {
                                    drain(label, *shared_pipe, tail, line_limit);
                                });
    if (!started) {
        log::warn(kLogTarget, "Failed to spawn stderr drain thread for {}: {}", label,
                  started.error());
        // No drain will ever close this tail, so it is closed here; otherwise
        // stderr_tail_after_exit would wait its full time for nothing.
        tail->close();
    }
    return tail;
}

std::string stderr_tail(const StderrTail& tail, std::size_t max_chars) {
    const std::string text = tail->joined();
    // The limit counts characters, not bytes, so the cut does not split a multi-byte one.
    if (text::char_count(text) <= max_chars) {
        return text;
    }
    return std::string(text::utf8_last_chars(text, max_chars));
}

std::string stderr_tail_after_exit(const StderrTail& tail, std::size_t max_chars) {
    (void)tail->wait_closed(kExitDrainWait);
    return stderr_tail(tail, max_chars);
}

}  // namespace wim_dax::process
