#pragma once

// The time budget of each measured stage of a dictation; a stage over its budget is logged as
// a warning, every other measurement at debug level.

#include <array>
#include <chrono>
#include <string_view>
#include <utility>

namespace wim_dax::core {

inline constexpr std::array<std::pair<std::string_view, std::chrono::milliseconds>, 7>
    LATENCY_BUDGETS{{
        {"recording_start", std::chrono::milliseconds(150)},
        {"stop_capture", std::chrono::milliseconds(120)},
        {"model_ready_wait", std::chrono::milliseconds(50)},
        {"engine_inference", std::chrono::milliseconds(2500)},
        {"stop_to_final_text", std::chrono::milliseconds(3000)},
        {"paste", std::chrono::milliseconds(350)},
        {"stop_to_paste", std::chrono::milliseconds(3500)},
    }};

void check_latency_budget(std::string_view stage, std::chrono::nanoseconds elapsed);

}  // namespace wim_dax::core
