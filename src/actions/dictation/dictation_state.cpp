/*
 * Holds the process-wide dictation tables and the session counter, each a function-local static
 * created on first use, plus two helpers that turn values into text for labels and logs.
 */
#include "actions/dictation/dictation_state.h"

#include <fmt/format.h>

namespace wim_dax::actions::dictation {

std::string_view mode_label(const DictationMode& mode) {
    return std::holds_alternative<Dictate>(mode) ? "dictate" : "rewrite_selection";
}

BindingTable<DictationSession>& dictation_sessions() {
    static BindingTable<DictationSession> sessions;
    return sessions;
}

BindingTable<DictationTarget>& dictation_targets() {
    static BindingTable<DictationTarget> targets;
    return targets;
}

std::uint64_t take_next_session_id() {
    static std::atomic<std::uint64_t> next_session_id{1};
    // fetch_add returns the old value in one atomic step, so concurrent starts get different ids:
    // 1, then 2, then 3.
    return next_session_id.fetch_add(1);
}

std::string millis_text(std::chrono::steady_clock::duration elapsed) {
    // Whole microseconds are kept and the rest is cut off: 12,345,678 ns becomes 12345, then
    // "12.345ms".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    return fmt::format("{:.3f}ms", static_cast<double>(micros) / 1000.0);
}

}  // namespace wim_dax::actions::dictation
