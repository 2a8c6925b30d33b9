// The probe as the dictation start action launches it: a `transcribe` press over selected
// text turns the dictation into a selection rewrite that the stop hands to the pipeline.

#include <algorithm>

#include <gtest/gtest.h>

#include "../dictation/dictation_fixture.h"
#include "actions/dictation/transcribe_action.h"
#include "actions/selection/selection_probe.h"
#include "platform/accessibility/headless_accessibility.h"
#include "selection_fixture.h"
#include "settings/field/adaptive_selection_rewrite_enabled.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"

namespace wim_dax::actions::selection {
namespace {

using namespace std::chrono_literals;
using accessibility::Notification;
using Kind = accessibility::SelectedTextRead::Kind;
using dictation::RewriteSelection;

// Links the two doubles: the front application reports this pid, and the accessibility reads are
// scripted for it.
constexpr pid_t kEditor = 4242;

// Runs the real start and stop actions of a dictation with the real probe starter plugged into the
// harness. Windows, events and the front application are shared between harness and probe, so the
// tests see the effects of both in one place.
class SelectionProbeDictation : public ::testing::Test {
protected:
    SelectionProbeDictation() {
        // Turns on both the adaptive rewrite and post-processing, and selects a provider that
        // exists in the list, so that a `transcribe` press launches the probe.
        harness.change([](settings::AppSettings& s) {
            settings::PostProcessProvider local;
            local.id = "p";
            local.label = "p";
            local.base_url = "http://127.0.0.1:8080/v1";
            settings::field::post_process_providers(s) = {local};
            settings::field::post_process_provider_id(s) = "p";
            settings::field::adaptive_selection_rewrite_enabled(s) = true;
            settings::field::post_process_enabled(s) = true;
        });
        harness.front_app->set(dictation::ActiveAppContext{"org.example.editor", "Editor"},
                               kEditor);
        // This replaces the hook that the start action calls, so it must be in place before
        // transcribe.start. The members it uses are already built, since they are initialised
        // before the constructor body runs.
        harness.app->start_selection_probe = selection_probe_starter({
            .events = harness.events,
            .windows = harness.windows,
            .front_app = harness.front_app,
            .accessibility = ax,
            .capture = desk.services,
        });
    }

    // Polls because the probe finishes on its own schedule. The condition is evaluated once more
    // at the end, so one that comes true just as the deadline passes still counts.
    bool wait_until(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!holds() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return holds();
    }

    dictation::test::DictationHarness harness;
    std::shared_ptr<accessibility::HeadlessAccessibility> ax =
        std::make_shared<accessibility::HeadlessAccessibility>();
    test_support::CaptureDesk desk;
    const dictation::TranscribeAction transcribe{dictation::TranscribeAction::kDictation, false};
};

TEST_F(SelectionProbeDictation, SelectedTextTurnsTheDictationIntoARewrite) {
    ax->set_selection_reads(kEditor, {{Kind::Text, "quick"}});
    // The overlay of an earlier dictation is there already.
    harness.windows->create_recording_overlay();
    transcribe.start(*harness.app, "transcribe", "ctrl+space");
    // A cleared probe_pending marks the point where the selection has been attached. Stopping
    // earlier would race with the probe.
    ASSERT_TRUE(wait_until([] {
        const auto session = dictation::dictation_sessions().find("transcribe");
        return session && !session->probe_pending;
    }));
    // The probe tells the overlay just after the session.
    const auto overlay_modes = [&] {
        harness.settle();
        return std::ranges::count(harness.windows->calls("emit"), std::string("overlay-mode"),
                                  &dictation::WindowCall::event);
    };
    // First waits for at least one switch, then requires exactly one, so a missing message and a
    // repeated one both fail.
    EXPECT_TRUE(wait_until([&] { return overlay_modes() > 0; }));
    EXPECT_EQ(overlay_modes(), 1);

    transcribe.stop(*harness.app, "transcribe", "ctrl+space");
    // The stop must have launched one pipeline, or the index below would be out of range.
    ASSERT_EQ(harness.pipelines().size(), 1u);
    const dictation::PipelineRequest request = harness.pipelines()[0];
    EXPECT_EQ(request.mode_label, "rewrite_selection");
    const auto& rewrite = std::get<RewriteSelection>(request.mode);
    EXPECT_EQ(rewrite.selection.text, "quick");
    ASSERT_TRUE(rewrite.selection.monitor.has_value());
    // Copies the shared flag, so it can still be read after the watch has ended. It also keeps an
    // owner alive, which means the watch has to end through the notification and not because
    // nobody holds the flag.
    const auto still_valid = rewrite.selection.monitor->still_valid;

    // The pipeline still holds the selection: the watch goes on until the user moves.
    EXPECT_EQ(ax->live_observers(), 1u);
    ax->fire(Notification::FocusedUIElementChanged);
    // The observer is released on the probe's side, hence the wait. Once it is gone the flag must
    // be false, which tells a holder of the selection that it no longer stands.
    EXPECT_TRUE(wait_until([&] { return ax->live_observers() == 0; }));
    EXPECT_FALSE(still_valid->load());
}

// A failed probe still lets the stop hand over a request: a rewrite with an empty text, marked as
// an accessibility capture, and not a plain dictation.
TEST_F(SelectionProbeDictation, MissingPermissionEndsAsAnEmptyRewrite) {
    ax->set_trusted(false);
    transcribe.start(*harness.app, "transcribe", "ctrl+space");
    // Waiting for the error ensures that the probe has failed before the stop, so the stop meets
    // the session in the state the failure left.
    ASSERT_TRUE(harness.events->wait_for("rewrite-error", 1, 5s));
    EXPECT_EQ(harness.events->payloads("rewrite-error")[0],
              "Accessibility permission is required for automatic selection editing.");
    transcribe.stop(*harness.app, "transcribe", "ctrl+space");
    const dictation::PipelineRequest request = harness.pipelines().at(0);
    const auto& rewrite = std::get<RewriteSelection>(request.mode);
    EXPECT_EQ(rewrite.selection.text, "");
    EXPECT_EQ(rewrite.selection.capture_kind, dictation::kCaptureAccessibility);
}

}  // namespace
}  // namespace wim_dax::actions::selection
