#pragma once

// The check at the toolkit's entry points (GTK, GDK, WebKit and what is built on them): they
// are not thread-safe, and one call from another thread corrupts state that fails much later,
// far from the cause. Checked builds (those without NDEBUG: the test and debug builds) stop the
// process at the wrong call, naming it; release builds check nothing.

#include <string_view>

#include "platform/threads/main_loop_thread.h"

namespace wim_dax::threads {

#ifdef NDEBUG
inline constexpr bool kMainThreadChecked = false;
#else
inline constexpr bool kMainThreadChecked = true;
#endif

// Writes "<caller> was called off the main thread" to stderr and the log, then aborts.
[[noreturn]] void stop_off_main_thread(std::string_view caller);

// Any thread; returns only on the main loop's thread (or in a release build).
inline void require_main_thread(std::string_view caller) {
    if constexpr (kMainThreadChecked) {
        if (!is_main_loop_thread()) {
            stop_off_main_thread(caller);
        }
    }
}

}  // namespace wim_dax::threads
