/*
 * Looks for selected text on behalf of a dictation session and, when there is some, switches that
 * session to rewriting it. The probe runs on a detached thread and works either by a simulated
 * copy or by the accessibility service; the second way also keeps watching the field for changes.
 * Both ways hand their result to the same attach step, which refuses it if the session has changed
 * or no longer waits. Watcher and session share the `still_valid` flag: a notification clears it,
 * and the watch ends once nobody else holds it.
 */
#include "actions/selection/selection_probe.h"

#include <atomic>

#include <fmt/format.h>

#include "actions/selection/ax_selection.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "platform/threads/thread.h"

namespace wim_dax::actions::selection {
namespace {

using accessibility::Notification;
using dictation::DictationSession;
using dictation::RewriteSelection;

constexpr std::string_view kLogTarget = "wim_dax::actions";

// After any of these the snapshot may no longer match what is selected in the field, so each one
// ends its validity.
constexpr Notification kWatchedNotifications[] = {
    Notification::ApplicationDeactivated, Notification::FocusedUIElementChanged,
    Notification::FocusedWindowChanged, Notification::SelectedTextChanged,
    Notification::ValueChanged};

bool is_selection(const ProbeOutcome& outcome) {
    return outcome && !text::trim(outcome->text).empty();
}

void emit_rewrite_error(const ProbeServices& services, const std::string& error) {
    (void)services.events->emit("rewrite-error", error);
}

void attach_and_announce(const ProbeServices& services, const SelectionProbeRequest& request,
                         ProbeOutcome outcome) {
    // Must be computed before the outcome is moved into the session. The overlay changes only if
    // the session took the result and there was text in it.
    const bool selected = is_selection(outcome);
    if (attach_session_selection(request.binding_id, request.session_id, std::move(outcome)) &&
        selected) {
        emit_overlay_mode_rewrite(services);
    }
}

void run_copy_probe(const ProbeServices& services, const SelectionProbeRequest& request) {
    SelectionResult captured = capture_selected_text(services.capture);
    if (!captured) {
        log::warn(kLogTarget, "Selection probe failed: {}", captured.error());
        emit_rewrite_error(services, captured.error());
        return;
    }
    // Stays empty when nothing was selected; it is attached all the same, so the session learns
    // that the probe is over.
    ProbeOutcome outcome;
    if (*captured && !text::trim(**captured).empty()) {
        log::debug(kLogTarget, "Selection snapshot captured: {} chars",
                   text::char_count(**captured));
        // The copy way has no observer, so its selection carries no monitor.
        outcome = ProbeSelection{std::move(**captured), std::nullopt};
    } else {
        log::debug(kLogTarget, "No active selection captured for binding '{}'", request.binding_id);
    }
    attach_and_announce(services, request, std::move(outcome));
}

// Waits while someone besides the probe holds the flag and no notification cleared it.
void watch_selection(accessibility::SelectionObserver& observer,
                     const std::shared_ptr<std::atomic<bool>>& still_valid) {
    // The probe itself holds one reference, so a count above one means that the selection's
    // monitor is still alive elsewhere. Both conditions are looked at again only between slices,
    // so the watch can outlast its reason by one slice.
    while (still_valid.use_count() > 1 && still_valid->load(std::memory_order_acquire)) {
        observer.run_slice(kWatchSlice);
    }
}

void run_accessibility_probe(const ProbeServices& services, const SelectionProbeRequest& request) {
    const auto report = [&](std::expected<ProbeOutcome, std::string> result) {
        report_probe_result(services, request, std::move(result));
    };
    if (!request.target_pid) {
        report(std::unexpected("No active application was available for selection capture."));
        return;
    }
    const pid_t pid = *request.target_pid;
    accessibility::Accessibility& ax = *services.accessibility;
    SelectionResult first = read_ax_selected_text(ax, *services.front_app, pid);
    if (!first) {
        report(std::unexpected(first.error()));
        return;
    }
    // An empty selection is a valid result, not an error: the session goes on as it was and no
    // error is emitted.
    if (!*first) {
        report(ProbeOutcome{});
        return;
    }
    // The first read returned only the text, so the element is fetched again for the observer to
    // attach to.
    auto element = ax.read_focused_element(pid);
    if (!element || !*element) {
        report(std::unexpected("Selected field is no longer available."));
        return;
    }
    // Declared before the observer and so destroyed after it, which keeps the flag alive for the
    // callbacks that point at it.
    const auto still_valid = std::make_shared<std::atomic<bool>>(true);
    const auto observer = ax.create_observer(pid, **element);
    if (!observer) {
        report(std::unexpected(
            "This application does not support safe automatic selection monitoring. Use the "
            "explicit selection-edit shortcut."));
        return;
    }
    for (const Notification notification : kWatchedNotifications) {
        // The callback takes a plain pointer on purpose of the count: a shared pointer here would
        // keep `use_count` above one, and releasing the selection would no longer end the watch.
        auto added = observer->add_notification(notification, [flag = still_valid.get()] {
            on_selection_observer_notification(*flag);
        });
        // One missing notification is enough to give up, because a change of that sort would then
        // go unnoticed.
        if (!added) {
            report(std::unexpected(fmt::format(
                "This field cannot reliably monitor selection changes (accessibility error {}). "
                "Use the explicit selection-edit shortcut.",
                added.error())));
            return;
        }
    }
    // Read again once the notifications are in place: a change made before they were registered
    // shows up as a different text, such as "cat" and then "cats", and later ones clear the flag.
    const SelectionResult second = read_ax_selected_text(ax, *services.front_app, pid);
    if (!second || !*second || **second != **first) {
        report(std::unexpected("Selection changed during activation. Nothing will be replaced."));
        return;
    }
    // The snapshot copies the text, so this has to precede the move of `first` in the report.
    SelectionMonitor monitor{.still_valid = still_valid,
                             .snapshot = std::make_shared<const std::string>(**first),
                             .pid = pid};
    // Reported before the watch begins, since the watch blocks this thread. If the session refuses
    // the result, the monitor is dropped with it and the loop finds itself the only holder and
    // ends at once.
    report(ProbeSelection{std::move(**first), std::move(monitor)});
    watch_selection(*observer, still_valid);
}

}  // namespace

void on_selection_observer_notification(std::atomic<bool>& still_valid) {
    still_valid.store(false, std::memory_order_seq_cst);
}

// Returns true only if the session took the result. A probe started for session 4 must not touch
// session 5 under the same binding, and a session that no longer waits takes no second result;
// both are left unchanged.
bool attach_session_selection(const std::string& binding_id, std::uint64_t session_id,
                              ProbeOutcome outcome) {
    return dictation::dictation_sessions().update(binding_id, [&](DictationSession& session) {
        if (session.session_id != session_id || !session.probe_pending) {
            return false;
        }
        if (is_selection(outcome)) {
            const auto* previous = std::get_if<RewriteSelection>(&session.mode);
            // A session already in rewrite mode keeps its capture kind, any other gets the
            // accessibility kind. It is copied out first because `previous` points into
            // `session.mode`, which the next statement replaces.
            const std::uint8_t kind =
                previous ? previous->selection.capture_kind : dictation::kCaptureAccessibility;
            session.mode = RewriteSelection{{.text = std::move(outcome->text),
                                             .capture_kind = kind,
                                             .monitor = std::move(outcome->monitor)}};
        }
        // Cleared even when nothing was selected, since an empty result also ends the wait.
        session.probe_pending = false;
        return true;
    });
}

// Splits the two ends of the accessibility probe: an error is logged and emitted without touching
// the session, while a result, even an empty one, goes on to be attached.
void report_probe_result(const ProbeServices& services, const SelectionProbeRequest& request,
                         std::expected<ProbeOutcome, std::string> result) {
    if (!result) {
        log::warn(kLogTarget, "Adaptive selection probe failed for binding '{}': {}",
                  request.binding_id, result.error());
        emit_rewrite_error(services, result.error());
        return;
    }
    attach_and_announce(services, request, std::move(*result));
}

// Without an overlay window there is nothing to switch, and a failed emit is ignored: the session
// is already in rewrite mode by then.
void emit_overlay_mode_rewrite(const ProbeServices& services) {
    if (!services.windows->window_exists(dictation::kOverlayLabel)) {
        return;
    }
    (void)services.windows->emit_to(dictation::kOverlayLabel, "overlay-mode",
                                    {{"mode", "rewrite_selection"}});
}

void run_selection_probe(const ProbeServices& services, const SelectionProbeRequest& request) {
    if (request.accessibility) {
        run_accessibility_probe(services, request);
        return;
    }
    run_copy_probe(services, request);
}

// Returns at once for each request, as the probe may block on the copy or watch for long. If the
// thread cannot be started, this is only logged and no probe runs.
std::function<void(SelectionProbeRequest)> selection_probe_starter(ProbeServices services) {
    return [services = std::move(services)](SelectionProbeRequest request) {
        // Detached: the probe's services are shared pointers it holds, the request a copy.
        auto started = threads::spawn_detached({}, [services, request = std::move(request)] {
            run_selection_probe(services, request);
        });
        if (!started) {
            log::warn(kLogTarget, "Selection probe failed: {}", started.error());
        }
    };
}

}  // namespace wim_dax::actions::selection
