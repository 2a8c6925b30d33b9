/*
 * Turns presses, releases, cancels and the end of processing into one dictation at a time. The
 * stage goes from Idle to Recording when an action's start really began a recording, to Processing
 * when its stop was called, and back to Idle when the pipeline reports that it has finished. Input
 * that does not fit the current stage is dropped, not queued.
 */
#include "app/coordinator/coordinator_loop.h"

#include "platform/logging/log.h"

namespace wim_dax::app {
namespace {

constexpr std::string_view kLogTarget = "wim_dax::transcription_coordinator";

// Joins the lambdas into one visitor, so that std::visit picks the handler by the input's type and
// a type without a handler does not compile.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

}  // namespace

void CoordinatorLoop::handle(const CoordinatorInput& input) {
    std::visit(Overloaded{
                   [&](const CoordinatorProcessingFinished&) { stage_ = {}; },
                   [&](const CoordinatorCancel&) {
                       // The pipeline still runs here. Going idle now would let a new recording
                       // start beside it, so the stage waits for the finished message.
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

void CoordinatorLoop::handle_press(const CoordinatorPress& press) {
    const auto now = options_.now();
    // One time is kept for all bindings, and a dropped press does not move it. With an interval of
    // D, presses at 0, 0.6 D and 1.2 D give accepted, dropped, accepted. Releases are not
    // debounced.
    if (last_press_ && now - *last_press_ < kDebounceInterval) {
        log::debug(kLogTarget, "Debounced press for '{}'", press.binding_id);
        return;
    }
    last_press_ = now;
    if (stage_.kind == StageKind::Idle) {
        start(press);
        return;
    }
    // While the pipeline is busy, a push-to-talk press has no effect; its recording ends on the
    // release. Without push-to-talk, a second press of the same binding stops it.
    if (press.push_to_talk) {
        return;
    }
    if (recording_of(press.binding_id)) {
        stop(press);
        return;
    }
    log::debug(kLogTarget, "Ignoring press for '{}': pipeline busy", press.binding_id);
}

// The mode is read from the release itself, so a release marked push-to-talk also stops a
// recording that a plain press began.
void CoordinatorLoop::handle_release(const CoordinatorPress& press) {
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
    // The recorder decides, not the call: a start that failed leaves the stage idle, and the next
    // press can try again.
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

}  // namespace wim_dax::app
