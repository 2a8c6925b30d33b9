/*
 * Feeds an image to a child tesseract process and returns the snippets read from its output. A
 * writer thread sends the image while the calling thread collects both output streams and watches
 * the clock, so a full pipe on one side can't stall the other. The writer is joined before the
 * result is judged, and the output is parsed only after a zero exit status. Closing descriptors is
 * how end of file reaches each side, so their ownership matters.
 */
#include "screen_context/tesseract_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/chrono.h>

#include "platform/log/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"

extern char** environ;

namespace wim_dax::screen_context {
namespace {

using posix::UniqueFd;
using Clock = std::chrono::steady_clock;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Close-on-exec keeps the original descriptors out of the child, which would otherwise hold the
// write end of its own input and never see end of file. The copies made by dup2 don't carry the
// flag.
std::optional<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// One OpenMP thread: beside the rest of the program tesseract reads a screen sooner alone than
// with its team of four, and far sooner on a busy machine.
std::vector<std::string> child_environment(const std::filesystem::path& tessdata) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // Inherited values are left out so that the two entries added below are the only ones with
        // these names.
        if (!variable.starts_with("TESSDATA_PREFIX=") &&
            !variable.starts_with("OMP_THREAD_LIMIT=")) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("TESSDATA_PREFIX=" + tessdata.string());
    environment.push_back("OMP_THREAD_LIMIT=1");
    return environment;
}

// Builds the null-ended array that posix_spawn expects. The pointers refer into texts, which must
// stay unchanged while they are in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

struct Child {
    pid_t pid = -1;
    UniqueFd input;
    UniqueFd output;
    UniqueFd error;
};

std::expected<Child, std::string> spawn_tesseract(const TesseractRun& run) {
    auto in = make_pipe();
    auto out = make_pipe();
    auto err = make_pipe();
    if (!in || !out || !err) {
        return std::unexpected(fmt::format("Failed to spawn tesseract: {}", std::strerror(errno)));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err->write.get(), STDERR_FILENO);
    std::vector<std::string> argv = {run.program.string(),   "-", "stdout", "--psm", "11", "-c",
                                     "tessedit_create_tsv=1"};
    std::vector<std::string> environment = child_environment(run.tessdata);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno. The temporary pointer arrays
    // live until the call has returned.
    const int failed = ::posix_spawn(&pid, run.program.c_str(), &actions, nullptr,
                                     pointers(argv).data(), pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return std::unexpected(fmt::format("Failed to spawn tesseract: {}", std::strerror(failed)));
    }
    // The child's ends stay in the local pipes and close on return. If the parent kept a write
    // end, its reads would never reach end of file.
    return Child{pid, std::move(in->write), std::move(out->read), std::move(err->read)};
}

// The child may exit before reading everything: a write error then ends the writer quietly.
void write_tesseract_stdin(UniqueFd input, const std::string& header,
                           const std::vector<std::uint8_t>& pixels) {
    const std::string_view image(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    // The descriptor is held by value, so it closes on return and the child sees the end of the
    // image.
    if (posix::write_all_to_pipe(input.get(), header)) {
        posix::write_all_to_pipe(input.get(), image);
    }
}

// Reads what is there without blocking; false once the pipe reached its end.
bool drain(int fd, std::string& into) {
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero bytes means end of file and gives false; an interrupted read is left to the
        // caller's next round.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Waiting after the kill also clears the zombie entry; a signal that interrupts the wait just
// restarts it.
void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

struct Outcome {
    int status = 0;
    std::string output;
    std::string error;
};

// Alternates between emptying both streams and a non-blocking waitpid, because a child facing a
// full output pipe would stall and never exit.
std::expected<Outcome, std::string> await_child(Child& child, std::chrono::milliseconds limit) {
    ::fcntl(child.output.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(child.error.get(), F_SETFL, O_NONBLOCK);
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    while (true) {
        drain(child.output.get(), outcome.output);
        drain(child.error.get(), outcome.error);
        const pid_t done = ::waitpid(child.pid, &outcome.status, WNOHANG);
        if (done < 0 && errno != EINTR) {
            const std::string reason = std::strerror(errno);
            kill_and_reap(child.pid);
            return std::unexpected(fmt::format("Failed to poll tesseract: {}", reason));
        }
        // The child can write between the drains above and its exit, so one last read picks up the
        // rest. While it still runs, waitpid gives 0.
        if (done == child.pid) {
            drain(child.output.get(), outcome.output);
            drain(child.error.get(), outcome.error);
            return outcome;
        }
        if (Clock::now() - start > limit) {
            log::warn("screen_context", "Tesseract timed out after {}; killing pid {}", limit,
                      child.pid);
            kill_and_reap(child.pid);
            return std::unexpected("Tesseract timed out");
        }
        // Wakes on output or after 20 ms, which bounds how late an exit or the time limit is
        // noticed.
        pollfd fds[2] = {{child.output.get(), POLLIN, 0}, {child.error.get(), POLLIN, 0}};
        ::poll(fds, 2, 20);
    }
}

}  // namespace

std::expected<std::vector<BackupOcrSnippet>, std::string> run_tesseract(const TesseractRun& run,
                                                                        const RgbImage& image) {
    auto child = spawn_tesseract(run);
    if (!child) {
        return std::unexpected(child.error());
    }
    // std::function wants a copyable body, so the descriptor travels in a shared pointer.
    auto input = std::make_shared<UniqueFd>(std::move(child->input));
    // pixels refers to the caller's image, so the thread must end before this function returns;
    // the header is copied.
    auto writer = threads::spawn({}, [input, header = ppm_header(image), &pixels = image.rgb] {
        write_tesseract_stdin(std::move(*input), header, pixels);
    });
    auto outcome = await_child(*child, run.limit);
    // Joined on failure too. After a timeout the child is dead and its end of the input pipe
    // closed, so a pending write fails instead of hanging.
    if (writer) {
        writer->join();
    }
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    // Death by a signal counts as a failure, like a non-zero status.
    if (!WIFEXITED(outcome->status) || WEXITSTATUS(outcome->status) != 0) {
        return std::unexpected(fmt::format("Tesseract exited with non-zero status: {}",
                                           text::trim(text::utf8_lossy(outcome->error))));
    }
    const std::string tsv = text::utf8_lossy(outcome->output);
    std::vector<BackupOcrSnippet> snippets = parse_tesseract_tsv(tsv, image.width, image.height);
    log::debug("screen_context", "Backup OCR produced {} snippet(s) from {}x{} frame.",
               snippets.size(), image.width, image.height);
    return snippets;
}

}  // namespace wim_dax::screen_context
