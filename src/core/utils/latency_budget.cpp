#include "core/utils/latency_budget.h"

#include <algorithm>

#include "platform/log/log.h"

namespace wim_dax::core {

void check_latency_budget(std::string_view stage, std::chrono::nanoseconds elapsed) {
    constexpr std::string_view kLogTarget = "product_architecture";
    const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    const auto budget =
        std::ranges::find(LATENCY_BUDGETS, stage, &decltype(LATENCY_BUDGETS)::value_type::first);
    if (budget != LATENCY_BUDGETS.end() && elapsed > budget->second) {
        log::warn(kLogTarget, "Dictation latency budget exceeded for {}: {}ms > {}ms", stage,
                  elapsed_ms, budget->second.count());
        return;
    }
    log::debug(kLogTarget, "Dictation latency {}: {}ms", stage, elapsed_ms);
}

}  // namespace wim_dax::core
