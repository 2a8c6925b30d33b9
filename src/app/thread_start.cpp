/*
 * Starts threads for callers that cannot go on without them: a refused thread ends the process
 * with status 101.
 */
#include "app/thread_start.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wim_dax::app {

threads::Thread spawn_or_stop(threads::ThreadOptions options, std::function<void()> body) {
    auto thread = threads::spawn(std::move(options), std::move(body));
    if (!thread) {
        stop_process(101, "failed to spawn thread: " + thread.error());
    }
    return std::move(*thread);
}

void spawn_detached_or_stop(threads::ThreadOptions options, std::function<void()> body) {
    spawn_or_stop(std::move(options), std::move(body)).detach();
}

void stop_process(int status, std::string_view message) {
    if (!message.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
    // _Exit runs no exit handlers or static destructors and may leave buffers unwritten, so open
    // output streams are flushed first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace wim_dax::app
