#include "app/generated_context.h"

#include "app/storage/storage_paths.h"
#include "app/thread_start.h"
#include "app/version.h"

namespace wim_dax::app {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

std::expected<shell::AppContext, std::string> generated_context() {
    return shell::AppContext{std::string(kAppIdentifier), "Wim Dax", kVersion};
}

shell::AppContext create_generated_context() {
    std::expected<shell::AppContext, std::string> context;
    auto thread =
        threads::spawn({.name = "create-generated-app-context", .stack_size = kContextStackBytes},
                       [&context] { context = generated_context(); });
    if (!thread) {
        stop_process(101, "unable to create thread with 8MiB stack");
    }
    thread->join();
    if (!context) {
        stop_process(
            101, "the generated application context failed during creation: " + context.error());
    }
    return std::move(*context);
}

}  // namespace wim_dax::app
