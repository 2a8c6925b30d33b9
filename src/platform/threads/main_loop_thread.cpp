/*
 * Keeps one atomic thread id, which marking overwrites and the query compares with the caller's.
 */
#include "platform/threads/main_loop_thread.h"

#include <atomic>
#include <thread>

namespace wim_dax::threads {
namespace {

std::atomic<std::thread::id>& main_loop_thread() {
    // The default id equals no running thread's.
    static std::atomic<std::thread::id> id{};
    return id;
}

}  // namespace

void mark_main_loop_thread() {
    main_loop_thread().store(std::this_thread::get_id());
}

bool is_main_loop_thread() {
    return main_loop_thread().load() == std::this_thread::get_id();
}

}  // namespace wim_dax::threads
