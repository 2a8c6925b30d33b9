/*
 * Speaks the last output, speaks the selection, or translates the selection and puts the result in
 * its place. The speaking actions build a request and hand it to a playback task. Translation runs
 * in a fixed order: capture, translate, preview if needed, deliver, save to history, then optional
 * playback. The history entry's id travels with that playback so that its outcome can be written
 * back to the entry. Capture, translation and speech failures are emitted as events, while
 * failures to deliver or to save are only logged.
 */
#include "actions/selection/selection_actions.h"

#include <algorithm>

#include <fmt/format.h>

#include "actions/readback.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/field/selected_language.h"
#include "settings/field/selection_translation_destination_mode.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/tts_readback_text_mode.h"
#include "settings/settings_copy.h"
#include "settings/settings_enums.h"

namespace wim_dax::actions::selection {
namespace {

using settings::SelectionTranslationDestinationMode;
using text_rules::TranslationOutcome;
using text_rules::TranslationRoute;

constexpr std::string_view kLogTarget = "wim_dax::actions";
constexpr std::string_view kManagerUnavailable = "TTS manager is unavailable.";

// The result of the emit is dropped on purpose of the signature: an event that cannot be sent does
// not stop the action that reports it.
void emit_text(const SelectionActionServices& services, std::string_view event,
               std::string_view text) {
    (void)services.events->emit(event, std::string(text));
}

// Without `spawn` the task has finished by the time this returns, so the caller is blocked for all
// of it, speech or preview wait included.
void spawn_task(const SelectionActionServices& services, std::function<void()> task) {
    if (services.spawn) {
        services.spawn(std::move(task));
        return;
    }
    task();
}

// How one action words its capture failures: `event` carries both a failed capture and an empty
// selection, while `log_error` adds a log line for the failed capture only.
struct CaptureFailureReport {
    std::string_view event;
    std::string_view nothing_selected;
    bool log_error = false;
};

// The selected text, or none after the failure was shown.
std::optional<std::string> capture_for(const SelectionActionServices& services,
                                       const CaptureFailureReport& report) {
    // The result has two layers: the outer one holds an error, the inner one is empty when nothing
    // was selected. Both end as none here, already reported, so callers just return.
    SelectionResult captured = capture_selected_text(services.capture);
    const std::string_view event = report.event;
    if (!captured) {
        const std::string text =
            fmt::format("Failed to capture selected text: {}", captured.error());
        if (report.log_error) {
            log::error(kLogTarget, "{}", text);
        }
        emit_text(services, event, text);
        return std::nullopt;
    }
    if (!*captured) {
        emit_text(services, event, report.nothing_selected);
        return std::nullopt;
    }
    return std::move(**captured);
}

// The text that replaces the selection, or none when the preview was refused.
std::optional<std::string> final_translation(const SelectionActionServices& services,
                                             const TranslationOutcome& outcome,
                                             const std::string& label, bool needs_preview) {
    // Without a preview the translation is accepted as it stands; otherwise this blocks until the
    // user answers or the wait ends.
    if (!needs_preview) {
        return outcome.text;
    }
    return request_translation_preview(services, {.source_text = outcome.source_text,
                                                  .preview_text = outcome.text,
                                                  .translated_text = outcome.translated_text,
                                                  .destination_label = label,
                                                  .origin = "translation_selection"});
}

// Saves the translation with its route, models and readback details, and returns the new entry's
// id. None means there is no history or the save failed; the caller goes on either way, and
// playback then has no entry to update.
std::optional<std::int64_t> store_translation(const SelectionActionServices& services,
                                              const std::string& selected,
                                              const TranslationOutcome& outcome,
                                              const std::string& label,
                                              std::optional<std::string> pasted,
                                              const AutoReadbackRequest& readback) {
    if (!services.history) {
        return std::nullopt;
    }
    // The speech fields are taken from the readback request before anything is spoken, so the
    // entry describes a planned playback; its status is updated after the speaking.
    const TtsHistoryFields tts = tts_history_fields(readback);
    const history::HistorySaveRequest request{
        .transcription_text = selected,
        .pasted_text = std::move(pasted),
        .source_language_detected = outcome.source_language,
        .translation_target_language = outcome.target_language,
        .translated_text = outcome.translated_text,
        .translation_route = std::string(text_rules::translation_route_name(outcome.route)),
        .translation_provider_id = outcome.provider_id,
        .translation_model_id = outcome.model_id,
        .translation_origin = "selection",
        .translation_destination = label,
        .tts_requested = tts.tts_requested,
        .tts_engine = tts.tts_engine,
        .tts_voice_id = tts.tts_voice_id,
        .tts_locale = tts.tts_locale,
        .tts_trigger = tts.tts_trigger,
        .tts_status = tts.tts_status,
        .screen_context_metadata =
            services.screen_context_metadata ? services.screen_context_metadata() : std::nullopt,
    };
    auto saved = services.history->save_entry(request);
    if (!saved) {
        log::error(kLogTarget, "Failed to save selection translation history: {}", saved.error());
        return std::nullopt;
    }
    return *saved;
}

}  // namespace

// Example: " pt_BR " is trimmed to "pt_BR" and becomes "pt-BR"; a value of blanks gives none.
std::optional<std::string> selection_speech_locale(std::string_view selected_language) {
    const std::string_view trimmed = text::trim(selected_language);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    std::string locale(trimmed);
    std::ranges::replace(locale, '_', '-');
    return locale;
}

// Speaks first and records afterwards, because the status depends on how the speaking went. A
// missing manager is treated like a failed playback: the entry is marked "failed" and the error is
// emitted.
void run_tts_shortcut_playback(const SelectionActionServices& services,
                               const TtsSpeakRequest& request,
                               std::optional<std::int64_t> entry_id) {
    std::expected<void, std::string> outcome =
        services.tts ? services.tts->speak(request, kShortcutPlaybackThread)
                     : std::unexpected(std::string(kManagerUnavailable));
    // Only a playback that belongs to a history entry has an id; the two speak actions pass none
    // and leave the history alone.
    if (entry_id && services.history) {
        const auto updated =
            services.history->update_tts_status(*entry_id, outcome ? "played" : "failed");
        if (!updated) {
            log::error(kLogTarget, "Failed to update TTS history status: {}", updated.error());
        }
    }
    if (!outcome) {
        log::error(kLogTarget, "Speech output failed: {}", outcome.error());
        emit_text(services, "tts-error", outcome.error());
    }
}

void spawn_tts_shortcut_playback(const SelectionActionServices& services, TtsSpeakRequest request,
                                 std::optional<std::int64_t> entry_id) {
    // Services and request are captured by value, since the task may run after the caller's
    // variables are gone. The copied shared pointers keep the managers alive until it ends.
    spawn_task(services, [services, request = std::move(request), entry_id] {
        run_tts_shortcut_playback(services, request, entry_id);
    });
}

void run_speak_last_output(const SelectionActionServices& services) {
    if (!services.tts) {
        emit_text(services, "tts-error", kManagerUnavailable);
        return;
    }
    // Takes the text together with its locale, so the output is repeated in the locale remembered
    // for it and not in the language selected now.
    std::optional<RememberedOutput> last = services.tts->last_output();
    if (!last) {
        emit_text(services, "tts-error", "No previous output is available to speak yet.");
        return;
    }
    spawn_tts_shortcut_playback(services,
                                {.text = std::move(last->text),
                                 .locale = std::move(last->locale),
                                 .trigger = "speak_last_output"},
                                std::nullopt);
}

void run_speak_selection(const SelectionActionServices& services) {
    std::optional<std::string> selected = capture_for(
        services,
        {.event = "tts-error", .nothing_selected = "No selected text was available to speak."});
    if (!selected) {
        return;
    }
    // `snapshot` refers into `snapshot_copy`, which must therefore live as long as the reference
    // is used.
    const auto snapshot_copy = settings::read_copy(*services.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    spawn_tts_shortcut_playback(
        services,
        {.text = std::move(*selected),
         .locale = selection_speech_locale(settings::field::selected_language(snapshot)),
         .trigger = "speak_selection"},
        std::nullopt);
}

// Every early return before the delivery leaves the selected text as it was. After the delivery
// nothing returns early: a failed paste still leads to a history entry and, if requested, to
// speech.
void run_translate_selection(const SelectionActionServices& services) {
    // Read before the capture, so one set of settings decides the language, the destination, the
    // preview and the readback, even if the user changes them meanwhile. Delivery alone reads them
    // again.
    const auto snapshot_copy = settings::read_copy(*services.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    const std::optional<std::string> selected =
        capture_for(services, {.event = "translation-error",
                               .nothing_selected = "No selected text was available to translate.",
                               .log_error = true});
    if (!selected) {
        return;
    }
    const auto source =
        text_rules::normalize_language_code(settings::field::selected_language(snapshot));
    const auto translated = services.translate(source, *selected, snapshot);
    if (!translated) {
        log::error(kLogTarget, "Selection translation failed: {}", translated.error());
        emit_text(services, "translation-error", translated.error());
        return;
    }
    const TranslationOutcome& outcome = *translated;
    const auto mode = settings::field::selection_translation_destination_mode(snapshot);
    const std::string label(settings::to_stored_name(mode));
    // A long selection needs a preview in any mode. The limit counts characters of the selected
    // text, not of the translation: 800 pass without one, 801 do not.
    const bool needs_preview = mode == SelectionTranslationDestinationMode::PreviewThenReplace ||
                               text::char_count(*selected) > kPreviewAboveChars;
    const std::optional<std::string> final_text =
        final_translation(services, outcome, label, needs_preview);
    // Refused or unanswered: nothing has been remembered, pasted or saved yet, so there is nothing
    // to undo.
    if (!final_text) {
        return;
    }
    const std::optional<std::string> locale =
        choose_readback_locale(settings::field::tts_readback_text_mode(snapshot),
                               settings::field::translation_output_mode(snapshot), true,
                               outcome.source_language, outcome.target_language);
    // Done before the delivery and whatever its result, with the text as the user confirmed it,
    // which may differ from the translation if it was edited in the preview.
    remember_output_for_speech(services.tts.get(), *final_text, locale);

    // Stays empty when the delivery fails, so the history entry tells a translation that was
    // pasted from one that was only made.
    std::optional<std::string> pasted;
    // The preview may have kept this waiting, so the settings are read afresh and the paste
    // follows those in force now, not those from the start.
    if (auto delivered = services.deliver(*final_text, *settings::read_copy(*services.settings));
        delivered) {
        pasted = *final_text;
    } else {
        log::warn(kLogTarget, "Failed to replace selected text with translation: {}",
                  delivered.error());
    }
    // `text` is the final text and `translated_text` the translator's own field, so both are at
    // hand for choosing what is read aloud.
    const AutoReadbackRequest readback =
        build_auto_readback_request(snapshot, {.selection = true,
                                               .preview_confirmed = needs_preview,
                                               .text = *final_text,
                                               .translated_text = outcome.translated_text,
                                               .locale = locale});
    // Must come before the playback, which needs the id to record "played" or "failed".
    const std::optional<std::int64_t> entry_id =
        store_translation(services, *selected, outcome, label, std::move(pasted), readback);
    if (readback.requested) {
        spawn_tts_shortcut_playback(
            services,
            {.text = readback.text, .locale = readback.locale, .trigger = readback.trigger},
            entry_id);
    }
}

// Registers a request, announces it to the windows and blocks the calling thread until an answer
// arrives or `preview_limit` has passed. The order matters: registered first, the request already
// has its id and receiver when a window answers at once.
std::optional<std::string> request_translation_preview(const SelectionActionServices& services,
                                                       const TranslationPreviewRequest& request) {
    post_processing::PreviewManager& manager = *services.previews;
    post_processing::PreviewManager::Registration registration = manager.register_preview();
    // A reference into `registration`, which stays in scope until the end of the function.
    const std::string& id = registration.request_id;
    if (services.show_main_window) {
        services.show_main_window();
    }
    const auto emitted = post_processing::emit_preview_request(
        *services.events, {.request_id = id,
                           .source_text = request.source_text,
                           .preview_text = request.preview_text,
                           .translated_text = request.translated_text,
                           .destination_label = request.destination_label,
                           .origin = request.origin});
    // No window was told of the request, so waiting for an answer would be pointless. The
    // registration is removed and the preview text is returned without one.
    if (!emitted) {
        log::error(kLogTarget, "Failed to emit translation preview request: {}", emitted.error());
        manager.discard_preview(id);
        return request.preview_text;
    }
    const auto answer = registration.receiver.wait_for(services.preview_limit);
    using Outcome = post_processing::PreviewReceiver::Outcome;
    // The request is still registered after a timeout and has to be discarded here. Silence counts
    // as a refusal, so the selection is not replaced.
    if (answer.outcome == Outcome::TimedOut) {
        log::warn(kLogTarget, "Translation preview request '{}' timed out", id);
        manager.discard_preview(id);
        return std::nullopt;
    }
    if (answer.outcome == Outcome::Closed) {
        log::warn(kLogTarget, "Translation preview request '{}' closed before resolution", id);
        return std::nullopt;
    }
    if (!answer.decision.accepted) {
        return std::nullopt;
    }
    // A text edited in the preview wins; when the decision carries none, the text that was shown
    // is used.
    return answer.decision.final_text.value_or(request.preview_text);
}

// The returned function can be called many times: it keeps its own services and gives each task a
// copy. `body` is a plain function pointer, so it carries no state of its own.
std::function<void()> selection_task(SelectionActionServices services,
                                     void (*body)(const SelectionActionServices&)) {
    return [services = std::move(services), body] {
        spawn_task(services, [services, body] { body(services); });
    };
}

}  // namespace wim_dax::actions::selection
