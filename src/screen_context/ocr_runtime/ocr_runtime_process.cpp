#include "screen_context/ocr_runtime/ocr_runtime_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/log/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/process/child_process.h"
#include "platform/text/trim.h"
#include "platform/threads/channel.h"
#include "platform/threads/thread.h"
#include "screen_context/ocr_runtime/ocr_runtime_readers.h"

namespace wim_dax::screen_context::ocr_runtime {
namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr std::string_view kLogTarget = "screen_context::ocr_runtime";

struct OcrRuntimeProcess {
    process::ChildProcess child;
    UniqueFd stdin_pipe;
    threads::Receiver<std::string> lines;  // the stdout reader's lines
};

struct OcrRuntimeSlot {
    std::mutex mutex;
    std::optional<OcrRuntimeProcess> process;
    std::optional<std::string> catalog_id;
    std::uint64_t next_request_id = 1;
};

// Never destroyed: a detached thread may still stop the runtime while the program exits.
OcrRuntimeSlot& runtime_slot() {
    static auto* const slot = new OcrRuntimeSlot();
    return *slot;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

std::expected<Pipe, std::string> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// With the slot's lock held.
void kill_ocr_runtime_process(OcrRuntimeSlot& slot) {
    std::optional<OcrRuntimeProcess> process = std::exchange(slot.process, std::nullopt);
    if (!process) {
        return;
    }
    process->child.kill_and_reap();
    process->stdin_pipe.reset();
}

void start_reader_threads(UniqueFd stdout_pipe, UniqueFd stderr_pipe,
                          threads::Sender<std::string> lines, const std::string& catalog_id) {
    // A thread body must be copyable: the descriptors travel in shared pointers.
    auto out = std::make_shared<UniqueFd>(std::move(stdout_pipe));
    // Both readers are detached: they own their pipes and end when the runtime closes them.
    auto started = threads::spawn_detached(
        {.name = "ocr-runtime-stdout"}, [out, lines = std::move(lines), catalog_id]() mutable {
            read_ocr_runtime_stdout(std::move(*out), std::move(lines), catalog_id);
        });
    if (!started) {
        log::warn(kLogTarget, "ocr-runtime stdout reader could not start: {}", started.error());
    }
    auto err = std::make_shared<UniqueFd>(std::move(stderr_pipe));
    started = threads::spawn_detached({.name = "ocr-runtime-stderr"}, [err, catalog_id] {
        log_ocr_runtime_stderr(std::move(*err), catalog_id);
    });
    if (!started) {
        log::warn(kLogTarget, "ocr-runtime stderr logger could not start: {}", started.error());
    }
}

std::expected<OcrRuntimeProcess, std::string> spawn_ocr_runtime(const OcrRuntimePlaces& places,
                                                                const std::string& catalog_id,
                                                                OcrBackendKind backend,
                                                                const fs::path& model_path) {
    const auto python = locate_ocr_runtime_python(places);
    if (!python) {
        return std::unexpected(std::string(kNoOcrRuntimePython));
    }
    const auto root = locate_ocr_runtime_root(places);
    if (!root) {
        return std::unexpected(std::string(kNoOcrRuntimeRoot));
    }
    log::info(kLogTarget, "spawning ocr-runtime: python={} root={} catalog={} backend={}",
              python->string(), root->string(), catalog_id, ocr_backend_kind_name(backend));
    auto input = make_pipe();
    auto output = make_pipe();
    auto errors = make_pipe();
    for (const auto* pipe : {&input, &output, &errors}) {
        if (!*pipe) {
            return std::unexpected("Failed to spawn ocr-runtime: " + pipe->error());
        }
    }
    auto child = process::ChildProcess::spawn({
        .program = *python,
        .arguments = {"-m", "ocr_runtime"},
        .working_dir = ocr_runtime_package_parent(*root),
        .environment = {{"OCR_RUNTIME_MODEL_ROOT", model_path.string()},
                        {"OCR_RUNTIME_CATALOG_ID", catalog_id},
                        {"OCR_RUNTIME_BACKEND", std::string(ocr_backend_kind_name(backend))},
                        {"PYTHONUNBUFFERED", "1"}},
        .stdin_fd = input->read.get(),
        .stdout_fd = output->write.get(),
        .stderr_fd = errors->write.get(),
    });
    if (!child) {
        return std::unexpected("Failed to spawn ocr-runtime: " + child.error());
    }
    auto [sender, receiver] = threads::make_channel<std::string>();
    start_reader_threads(std::move(output->read), std::move(errors->read), std::move(sender),
                         catalog_id);
    return OcrRuntimeProcess{std::move(*child), std::move(input->write), std::move(receiver)};
}

std::uint64_t take_request_id(OcrRuntimeSlot& slot) {
    const std::uint64_t id = slot.next_request_id;
    slot.next_request_id = id == std::numeric_limits<std::uint64_t>::max() ? 1 : id + 1;
    return id;
}

// The next line, waited for at most `limit` from now; a limit past the clock's end waits on.
std::expected<std::string, threads::RecvError> next_line(threads::Receiver<std::string>& lines,
                                                         std::chrono::milliseconds limit) {
    const auto now = std::chrono::steady_clock::now();
    if (limit > std::chrono::steady_clock::time_point::max() - now) {
        auto line = lines.recv();
        return line ? std::expected<std::string, threads::RecvError>(std::move(*line))
                    : std::unexpected(threads::RecvError::Closed);
    }
    return lines.recv_timeout(limit);
}

// Steps after the process is running: send, wait, parse, match.
std::expected<ResponseEnvelope, std::string> exchange(OcrRuntimeSlot& slot, std::string_view op,
                                                      const nlohmann::json& parameters,
                                                      std::chrono::milliseconds limit) {
    const std::uint64_t id = take_request_id(slot);
    auto line = ocr_request_line(id, op, parameters);
    if (!line) {
        return std::unexpected(line.error());
    }
    line->push_back('\n');
    if (!posix::write_all_to_pipe(slot.process->stdin_pipe.get(), *line)) {
        const std::string error = std::strerror(errno);
        log::debug(kLogTarget, "ocr-runtime stdin write failed: {}; tearing child down", error);
        kill_ocr_runtime_process(slot);
        return std::unexpected(error);
    }
    auto answer = next_line(slot.process->lines, limit);
    if (!answer) {
        kill_ocr_runtime_process(slot);
        return std::unexpected(std::string(answer.error() == threads::RecvError::Empty
                                               ? kOcrRuntimeTimedOut
                                               : kOcrRuntimeStdoutClosed));
    }
    auto envelope = parse_response_envelope(*answer);
    if (!envelope) {
        kill_ocr_runtime_process(slot);
        return std::unexpected("ocr-runtime returned malformed JSON: " + envelope.error() + " (" +
                               std::string(text::trim(*answer)) + ")");
    }
    if (envelope->request_id != id) {
        kill_ocr_runtime_process(slot);
        return std::unexpected("ocr-runtime response id mismatch: expected " + std::to_string(id) +
                               ", got " + std::to_string(envelope->request_id));
    }
    return envelope;
}

}  // namespace

std::expected<ResponseEnvelope, std::string> ocr_runtime_request(
    const OcrRuntimePlaces& places, std::string_view catalog_id, OcrBackendKind backend,
    const fs::path& model_path, std::string_view op, const nlohmann::json& parameters,
    std::chrono::milliseconds limit) {
    OcrRuntimeSlot& slot = runtime_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.catalog_id != catalog_id) {
        kill_ocr_runtime_process(slot);
        slot.catalog_id = std::string(catalog_id);
    }
    if (!slot.process) {
        auto started = spawn_ocr_runtime(places, *slot.catalog_id, backend, model_path);
        if (!started) {
            return std::unexpected(started.error());
        }
        slot.process = std::move(*started);
    }
    return exchange(slot, op, parameters, limit);
}

void stop_ocr_runtime() {
    OcrRuntimeSlot& slot = runtime_slot();
    std::lock_guard lock(slot.mutex);
    kill_ocr_runtime_process(slot);
    slot.catalog_id.reset();
}

}  // namespace wim_dax::screen_context::ocr_runtime
