/*
 * Decides what shortcut presses, releases, cancels and pipeline results do to a dictation, as a
 * small state machine. It moves from Idle to Recording when an action's start really begins
 * recording, to Processing when the action is stopped, and back to Idle when the pipeline reports
 * that it is finished. Presses first pass a debounce check; toggle presses during Processing can
 * be kept and replayed on the finish. The stage and the kept press are plain members with no
 * locking in this code.
 */
#include "coordinator/coordinator_loop.h"

#include <utility>

#include "platform/log/log.h"

namespace wim_dax::coordinator {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::transcription_coordinator";

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

void CoordinatorLoop::handle(const CoordinatorInput& input) {
    std::visit(Overloaded{
                   [&](const CoordinatorProcessingFinished&) { handle_finished(); },
                   [&](const CoordinatorCancel&) {
                       // A cancel also drops a kept press, or the finish would start a dictation
                       // after it. During Processing the stage stays, since only the finished
                       // input may end it.
                       deferred_.reset();
                       if (stage_.kind == StageKind::Processing) {
                           log::debug(kLogTarget,
                                      "Cancel during Processing; waiting for pipeline to finish "
                                      "before accepting new input");
                           return;
                       }
                       stage_ = {};
                   },
                   [&](const CoordinatorPress& press) {
                       if (press.is_pressed) {
                           handle_press(press);
                       } else {
                           handle_release(press);
                       }
                   },
               },
               input);
}

bool CoordinatorLoop::recording_of(std::string_view binding_id) const {
    return stage_.kind == StageKind::Recording && stage_.binding_id == binding_id;
}

bool CoordinatorLoop::bounced(const CoordinatorPress& press) {
    const auto now = options_.now();
    // All three conditions must hold, so a quick second tap after a release gets through. The time
    // counts from the last accepted press, whatever its binding.
    if (last_press_ && !released_since_press_ && now - *last_press_ < kDebounceInterval) {
        log::debug(kLogTarget, "Debounced press for '{}'", press.binding_id);
        return true;
    }
    last_press_ = now;
    released_since_press_ = false;
    return false;
}

void CoordinatorLoop::handle_press(const CoordinatorPress& press) {
    if (bounced(press)) {
        return;
    }
    if (stage_.kind == StageKind::Idle) {
        start(press);
        return;
    }
    // Push-to-talk ends on release, so a further press while busy means nothing; it is not
    // deferred either.
    if (press.push_to_talk) {
        return;
    }
    if (recording_of(press.binding_id)) {
        stop(press);
        return;
    }
    if (stage_.kind == StageKind::Processing) {
        defer(press);
        return;
    }
    log::debug(kLogTarget, "Ignoring press for '{}': pipeline busy", press.binding_id);
}

// Taps that come faster than the pipeline finishes are kept: the first starts the next
// dictation when the pipeline is done, the second of the same binding stops it again.
void CoordinatorLoop::defer(const CoordinatorPress& press) {
    if (!deferred_) {
        log::debug(kLogTarget, "Press for '{}' starts a dictation once the pipeline is done",
                   press.binding_id);
        deferred_ = DeferredStart{press};
        return;
    }
    // Taps on A, A, A during Processing keep one start and one stop; the third is ignored, as is a
    // press of another binding.
    if (deferred_->press.binding_id == press.binding_id && !deferred_->stop) {
        deferred_->stop = true;
        return;
    }
    log::debug(kLogTarget, "Ignoring press for '{}': pipeline busy", press.binding_id);
}

void CoordinatorLoop::handle_finished() {
    stage_ = {};
    if (!deferred_) {
        return;
    }
    // Emptied before the replay, so the same press cannot run again on the next finish.
    const DeferredStart next = *std::exchange(deferred_, std::nullopt);
    start(next.press);
    // The start may not have begun recording, and then there is nothing to stop.
    if (next.stop && recording_of(next.press.binding_id)) {
        stop(next.press);
    }
}

void CoordinatorLoop::handle_release(const CoordinatorPress& press) {
    // Set for a release of any binding and in either mode, because bounced relies on it.
    released_since_press_ = true;
    if (press.push_to_talk && recording_of(press.binding_id)) {
        stop(press);
    }
}

std::shared_ptr<const actions::dictation::ShortcutAction> CoordinatorLoop::action_for(
    std::string_view binding_id) const {
    auto action = options_.find_action(binding_id);
    if (!action) {
        log::warn(kLogTarget, "No action in ACTION_MAP for '{}'", binding_id);
    }
    return action;
}

void CoordinatorLoop::start(const CoordinatorPress& press) {
    const auto action = action_for(press.binding_id);
    if (!action) {
        return;
    }
    action->start(*options_.app, press.binding_id, press.shortcut);
    // The recorder decides, not the call: if it is not recording, the stage is left unchanged.
    if (options_.app->recorder->is_recording()) {
        stage_ = {StageKind::Recording, press.binding_id};
        return;
    }
    log::debug(kLogTarget, "Start for '{}' did not begin recording; staying idle",
               press.binding_id);
}

void CoordinatorLoop::stop(const CoordinatorPress& press) {
    const auto action = action_for(press.binding_id);
    if (!action) {
        return;
    }
    action->stop(*options_.app, press.binding_id, press.shortcut);
    stage_ = {StageKind::Processing, {}};
}

}  // namespace wim_dax::coordinator
