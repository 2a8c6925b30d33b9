/*
 * Keeps the last tray state in one process-wide atomic, so any thread may store or load it without
 * a lock.
 */
#include "tray/tray_state.h"

#include <atomic>
#include <cstdint>

namespace wim_dax::tray {
namespace {

std::atomic<std::uint8_t> TRAY_STATE{0};

}  // namespace

void store_tray_state(TrayIconState state) {
    TRAY_STATE.store(static_cast<std::uint8_t>(state), std::memory_order_release);
}

TrayIconState load_tray_state() {
    // These numbers must match the enum values that `store_tray_state` casts; any other number
    // reads as Idle.
    switch (TRAY_STATE.load(std::memory_order_acquire)) {
        case 1:
            return TrayIconState::Recording;
        case 2:
            return TrayIconState::Transcribing;
        default:
            return TrayIconState::Idle;
    }
}

}  // namespace wim_dax::tray
