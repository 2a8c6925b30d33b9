/*
 * Reports a call from the wrong thread, then ends the process.
 */
#include "platform/threads/main_thread_guard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/log/log.h"

namespace wim_dax::threads {

void stop_off_main_thread(std::string_view caller) {
    const std::string line = std::string(caller) + " was called off the main thread";
    std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed explicitly, because abort need not flush open streams.
    std::fflush(stderr);
    log::error("threads", "{}", line);
    std::abort();
}

}  // namespace wim_dax::threads
