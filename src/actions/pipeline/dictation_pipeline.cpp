/*
 * Carries one dictation from stopping the recorder to handing over the text for delivery.
 * run_dictation_pipeline builds a RunState, and run_stages passes it through the stages in a fixed
 * order; each stage reads and rewrites fields such as current_text, paste_text and translation
 * that later stages depend on. Recognition runs on a blocking worker while the calling thread
 * waits for it. A stage that returns false ends the run before hand_off. Cancellation is polled at
 * labelled points, mostly around slow work. An unset paste_text means there is nothing to paste,
 * though the run may still reach hand_off with text to keep.
 */
#include "actions/pipeline/dictation_pipeline.h"

#include <future>

#include "actions/dictation/active_app.h"
#include "actions/dictation/recording_overlay.h"
#include "actions/dictation/transcribe_action.h"
#include "actions/dictation_context.h"
#include "actions/pipeline/pipeline_run.h"
#include "actions/post_process.h"
#include "actions/selection_rewrite.h"
#include "actions/text_output/paste_step.h"
#include "actions/transcript_shaping.h"
#include "core/utils/latency_budget.h"
#include "platform/log/log.h"
#include "platform/text/char_class.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "screen_context/screen_text_sanitize.h"
#include "settings/field/app_aware_tone_enabled.h"
#include "settings/field/app_language.h"
#include "settings/field/personal_dictionary.h"
#include "settings/field/post_process_cleanup_level.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/selected_language.h"
#include "settings/field/selected_model.h"
#include "settings/field/show_preview_before_paste.h"
#include "settings/field/snippets.h"
#include "settings/field/snippets_enabled.h"
#include "settings/field/translation_bilingual_layout.h"
#include "settings/field/translation_destination_mode.h"
#include "settings/field/translation_output_mode.h"
#include "settings/field/write_rules.h"
#include "text_rules/chinese_script.h"
#include "text_rules/personal_dictionary.h"
#include "text_rules/snippet_expansion.h"
#include "text_rules/write_rule_events.h"
#include "text_rules/write_rule_resolution.h"

namespace wim_dax::actions::pipeline {
namespace {

using Clock = std::chrono::steady_clock;
using dictation::millis_text;
using dictation::TrayState;
using settings::PostProcessCleanupLevel;

constexpr std::string_view kLog = "wim_dax::actions";
// Counted in characters, not bytes, and compared with a strict greater-than: a translation of 1200
// characters passes without a preview, one of 1201 asks for it.
constexpr std::size_t kTranslationPreviewAbove = 1200;
// A hold without words leaves nothing to paste or keep; the overlay says why.
constexpr std::string_view kNoSpeechText = "No speech was recognized.";
constexpr std::string_view kSlotAltered =
    "AI processing changed a protected Phrase Key variable. The AI result was discarded so "
    "local clipboard or selection data was not lost.";
// The figure here is only wording. expand_snippets decides when the limit is exceeded, so a change
// of limit there needs a change of this text.
constexpr std::string_view kExpansionTooLong =
    "Phrase Key expansion was skipped because it exceeded the 64,000-character safety limit.";

// The sentence the windows show for a failed recognition; an error that ends its own sentence
// keeps one full stop.
std::string transcription_failure(std::string_view error) {
    if (error.ends_with('.'))
        error.remove_suffix(1);
    return fmt::format("Transcription failed: {}. Your recording was saved to Recent History.",
                       error);
}

// The recording overlay as an event target of refinement's progress.
class OverlayEvents final : public platform::EventSink {
public:
    // Shares ownership of the windows, so they stay alive as long as this sink does.
    explicit OverlayEvents(std::shared_ptr<dictation::DictationWindows> windows)
        : windows_(std::move(windows)) {}
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override {
        // Sends to the overlay window alone, unlike the application's event sink that post_process
        // passes beside this one.
        return windows_->emit_to(dictation::kOverlayLabel, event, payload);
    }

private:
    std::shared_ptr<dictation::DictationWindows> windows_;
};

// Tells words from bare punctuation in a recognition result: "..." gives false, "- 5" gives true,
// and empty text gives false.
bool has_letter_or_digit(std::string_view text) {
    // The loop has no step of its own because next_char moves the position past the whole
    // character it decodes, which keeps multi-byte letters in one piece.
    for (std::size_t at = 0; at < text.size();) {
        if (text::is_alphanumeric(text::next_char(text, at)))
            return true;
    }
    return false;
}

// The write rule's overrides and the learned corrections of the target on a settings snapshot.
settings::SettingsCopy ruled_settings(const PipelineServices& services,
                                      const settings::AppSettings& snapshot,
                                      const std::optional<text_rules::ResolvedWriteRule>& rule,
                                      const std::optional<text_rules::ActiveAppContext>& target) {
    // All changes below go to this copy. The shared snapshot stays as it was, so a rule for one
    // application cannot leak into the stored settings.
    settings::SettingsCopy copy = text_rules::apply_write_rule_overrides(snapshot, rule);
    settings::AppSettings& ruled = *copy;
    // Once the user has write rules, an application that matches none of them gets no app-aware
    // tone. With no rules at all, the setting keeps its stored value.
    if (!rule && !settings::field::write_rules(snapshot).empty())
        settings::field::app_aware_tone_enabled(ruled) = false;
    // Runs after the overrides because the corrections are loaded against the ruled settings. The
    // target's bundle id selects among them; with no known target, none is passed.
    if (services.corrections) {
        auto merged = correction_tracker::load_active_corrections(
            ruled, *services.corrections,
            target ? std::optional<std::string>(target->bundle_id) : std::nullopt);
        if (merged != settings::field::personal_dictionary(ruled))
            log::debug(kLog, "Merged correction-store entries into personal dictionary");
        settings::field::personal_dictionary(ruled) = std::move(merged);
    }
    return copy;
}

// Write rule, post-process request, learned corrections: the settings of this run.
void settle_effective_settings(const PipelineServices& services, RunState& run,
                               const std::optional<std::string>& url) {
    // The copy must stay in a named variable, since snapshot is a reference into it for the rest
    // of the method.
    const auto snapshot_copy = settings::read_copy(*services.app.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    const auto rule = dictation::resolve_dictation_write_rule(snapshot, run.target, url);
    text_rules::emit_write_rule_match(*services.app.events, rule);
    run.settings = ruled_settings(services, snapshot, rule, run.target);

    // The first source that speaks wins: the rule's cleanup level, then its force flag, then the
    // dictation mode's own flag, and otherwise true. A rule with cleanup level Raw and the force
    // flag set to true therefore gives false. This is only the request; shape_transcript decides
    // whether refinement really runs.
    if (rule && rule->overrides.cleanup_level)
        run.post_process_requested = *rule->overrides.cleanup_level != PostProcessCleanupLevel::Raw;
    else if (rule && rule->overrides.force_post_process)
        run.post_process_requested = *rule->overrides.force_post_process;
    else if (const auto* dictate = std::get_if<dictation::Dictate>(&run.inputs.mode))
        run.post_process_requested = dictate->post_process;
    else
        run.post_process_requested = true;
}

// Hint terms for Whisper models only; the screen is read without waiting for its lock.
std::optional<std::vector<std::string>> recognition_hints(
    const PipelineServices& services, const settings::AppSettings& settings,
    const std::optional<text_rules::ActiveAppContext>& target) {
    const auto model = services.transcription->options().models->get_model_info(
        settings::field::selected_model(settings));
    // An unknown model is treated like a non-Whisper one and gets no hints. The test comes before
    // the screen capture, so other engines never pay for that.
    if (!model || model->engine_type != models::EngineType::Whisper)
        return std::nullopt;
    // Without a screen context service the hints are still gathered, from the target and the
    // personal dictionary alone.
    const auto capture = services.context
                             ? screen_context_for_dictation(settings, *services.context, target)
                             : std::nullopt;
    return gather_recognition_hints(settings, capture, target,
                                    settings::field::personal_dictionary(settings));
}

// Reports the engine's own timings beside the wall-clock ones. stop_to_final_text counts from the
// moment the user stopped, so it also covers stopping the recorder and settling the settings,
// while the logged duration starts at started.
void report_transcription(const RunState& run, const stt::TranscriptionResult& result,
                          Clock::time_point started) {
    using std::chrono::milliseconds;
    core::check_latency_budget("model_ready_wait", milliseconds(result.model_wait_ms));
    core::check_latency_budget("engine_inference", milliseconds(result.inference_ms));
    core::check_latency_budget("stop_to_final_text", Clock::now() - run.inputs.stopped_at);
    log::debug(kLog,
               "Transcription completed in {} ({} chars, model={}, audio={}ms, "
               "ready_at_entry={}, model_wait={}ms, inference={}ms, manager_total={}ms)",
               millis_text(Clock::now() - started), text::char_count(result.text), result.model_id,
               result.audio_ms, result.ready_at_entry, result.model_wait_ms, result.inference_ms,
               result.total_ms);
}

// Recognition on a blocking worker; none when the run ended here.
std::optional<stt::TranscriptionResult> transcribe(const PipelineServices& services,
                                                   RunState& run) {
    const auto started = Clock::now();
    const auto hints = recognition_hints(services, *run.settings, run.target);
    // A placeholder error, because the worker assigns the real value. It survives only when the
    // worker did not get that far, and the code below then replaces it or returns.
    std::expected<stt::TranscriptionResult, std::string> result = std::unexpected(std::string());
    // The lambda captures by reference and writes result from another thread. That holds because
    // await_blocking waits for the work to finish before the value is read here.
    auto worker = await_blocking(services, [&] {
        result = services.transcription->transcribe_for_dictation(
            run.inputs.binding_id, settings::field::selected_model(*run.settings), run.samples,
            *run.settings, hints);
    });
    if (!worker && !worker.error().started) {
        log::error(kLog, "OS can't spawn worker thread: {}", worker.error().text);
        show_idle(services);
        return std::nullopt;
    }
    // The work started but threw, so result still holds the empty placeholder. Its message is
    // filled in here, and the failure then takes the same path as an error returned by the engine.
    if (!worker)
        result =
            std::unexpected(fmt::format("Transcription worker failed: {}", worker.error().text));
    if (result) {
        report_transcription(run, *result, started);
        return std::move(*result);
    }
    log::error(kLog, "Dictation transcription failed: {}", result.error());
    // A cancelled run reports no error and starts no history save here; the user no longer waits
    // for its outcome. Both paths still return to idle.
    if (!run_cancelled(services, run, "after transcription failure")) {
        emit_text_event(*services.app.events, "recording-error",
                        transcription_failure(result.error()));
        services.history->spawn_history_save(
            {.samples = run.samples, .unfinished_recording = run.recording_file});
    }
    show_idle(services);
    return std::nullopt;
}

// Decisions after recognition, the personal dictionary and screen phrases.
void shape_transcript(const PipelineServices& services, RunState& run) {
    const auto& s = *run.settings;
    // All four conditions must hold. A rule may ask for refinement, but the global switch, a Raw
    // cleanup level or selection mode still rules it out. Selection mode has its own model call in
    // rewrite_selection.
    run.post_process_will_run =
        run.post_process_requested && settings::field::post_process_enabled(s) &&
        settings::field::post_process_cleanup_level(s) != PostProcessCleanupLevel::Raw &&
        !run.selection_mode();
    // The prompt text is set only when something other than whitespace is left after sanitizing,
    // so an unset value means there is no screen text to use.
    if (run.screen_snippets) {
        std::string text =
            screen_context::sanitize_screen_context_text(run.screen_snippets->snippets, false);
        if (!text::trim(text).empty())
            run.screen_prompt_text = std::move(text);
    }
    // Both cases lead to a model call later on, so the overlay changes now, before the wait
    // begins.
    if (run.post_process_will_run || run.selection_mode())
        dictation::show_overlay_state(services.app, "processing", run.inputs.mode_label);

    if (!settings::field::personal_dictionary(s).empty()) {
        auto pass = text_rules::apply_personal_dictionary(run.current_text,
                                                          settings::field::personal_dictionary(s));
        // Hits are kept only when the text really changed. A pass that leaves the words as they
        // were reports nothing.
        if (pass.text != run.current_text) {
            log::debug(kLog, "Applied personal dictionary: {} hit(s)", pass.hits.size());
            run.dictionary_hits = std::move(pass.hits);
            run.current_text = std::move(pass.text);
        }
    }
    // Works on the text the personal dictionary has already corrected, so the user's own entries
    // come first.
    if (run.screen_snippets) {
        auto corrected = correct_screen_phrases(run.current_text, *run.screen_snippets);
        if (corrected.text != run.current_text) {
            run.current_text = std::move(corrected.text);
            // The hits are added to those of the dictionary, not put in their place. This copy has
            // to come before the move below, which empties corrected.applied.
            run.dictionary_hits.insert(run.dictionary_hits.end(), corrected.applied.begin(),
                                       corrected.applied.end());
            run.context_impact.dictionary_context_hits = std::move(corrected.applied);
        }
    }
}

// Carries out spoken retractions. The outcome is an edit, a refusal or neither, and in the last
// case the run is left untouched. It must come before snippet expansion and translation, so that
// retracted words reach neither.
void apply_spoken_cues(const PipelineServices& services, RunState& run) {
    const auto outcome = text_rules::apply_spoken_edits(run.current_text, run.segments);
    if (const auto* edited = std::get_if<text_rules::SpokenEditEdited>(&outcome)) {
        const auto removed = text::char_count(edited->removed_text);
        log::info(kLog, "Applied {} spoken retraction cue(s), removing {} characters",
                  edited->cue_count, removed);
        run.retraction = {"edited", edited->cue_count, removed};
        run.current_text = edited->text;
    } else if (const auto* refused = std::get_if<text_rules::SpokenEditRefused>(&outcome)) {
        log::info(kLog, "Spoken retraction aborted paste: {}", refused->message);
        run.retraction = {"aborted", refused->cue_count, 0};
        stt::emit_partial_transcription(services.app.events.get(), "Retracted");
        // The run goes on instead of returning. The later stages test this flag: snippets,
        // translation and refinement are skipped, and translate leaves paste_text unset, so a
        // dictation still reaches hand_off with its text but without anything to paste.
        run.aborted = true;
    }
}

void expand_phrase_keys(const PipelineServices& services, RunState& run) {
    const auto& snippets = settings::field::snippets(*run.settings);
    if (run.aborted || !settings::field::snippets_enabled(*run.settings) || snippets.empty())
        return;
    // Looks first at which values the spoken triggers need, so the clipboard and the desktop
    // selection are read only when a snippet uses them.
    const auto uses = text_rules::snippets_use_clipboard(run.current_text, snippets);
    selection::CaptureDesktopText desktop(services.capture);
    // In selection mode the text captured for the run is offered as the selected text; otherwise
    // the desktop is there to be asked.
    const auto* captured = run.selection();
    const text_rules::SnippetExpansionContext context{
        .clipboard_text = text_rules::read_clipboard_text(uses.uses_clipboard, desktop),
        .selected_text = uses.uses_selected_text
                             ? text_rules::selected_text_for_snippets(
                                   captured ? std::optional(captured->text) : std::nullopt, desktop)
                             : std::nullopt,
        .locale = settings::field::app_language(*run.settings),
        .protect_values = true};
    // With protect_values on, clipboard and selection values come back as slots beside the text.
    // The slots travel through translation and the models, and guard_phrase_key_slots puts the
    // real values back at the end.
    auto expansion = text_rules::expand_snippets(run.current_text, snippets, context);
    // On overflow nothing is stored in the run: the spoken trigger stays in current_text, no slots
    // exist, and the later slot check has nothing to do.
    if (expansion.limit_exceeded) {
        log::warn(kLog,
                  "Phrase Key expansion exceeded the output limit; leaving the spoken trigger "
                  "unchanged");
        emit_text_event(*services.app.events, "recording-error", kExpansionTooLong);
        return;
    }
    if (expansion.text == run.current_text)
        return;
    run.phrase_key_slots = std::move(expansion.slots);
    log::debug(kLog, "Applied {} snippet expansion(s)", expansion.matched_triggers.size());
    run.context_impact.snippet_context_hits =
        snippet_context_hits(snippets, expansion.matched_triggers, run.screen_snippets);
    // Copied first and moved afterwards, because both fields need the text. expanded_text stays as
    // it is from here on and serves as the fallback when a model damages a slot.
    run.current_text = expansion.text;
    run.expanded_text = std::move(expansion.text);
}

// The translation; false when the run was cancelled.
bool translate(const PipelineServices& services, RunState& run) {
    run.language =
        text_rules::normalize_language_code(settings::field::selected_language(*run.settings));
    // Selection mode skips translation because the spoken words are not the text to deliver there.
    // The language above is set in any case.
    if (!run.selection_mode() && !run.aborted) {
        if (run_cancelled(services, run, "before translation"))
            return false;
        auto outcome = services.translate(run.language, run.current_text, *run.settings);
        if (outcome) {
            run.translation = std::move(*outcome);
        } else {
            // A failed translation does not end the run. The event tells the user, translation
            // stays unset, and the untranslated text goes on.
            log::warn(kLog, "Translation failed: {}", outcome.error());
            emit_text_event(*services.app.events, "translation-error", outcome.error());
        }
    }
    if (run_cancelled(services, run, "after translation"))
        return false;
    // text is the form to deliver, which may hold both languages, while translated_text is the
    // translation alone. Without a translated_text the spoken words stay in place.
    if (run.translation && run.translation->translated_text)
        run.current_text = run.translation->text;
    if (!run.aborted)
        run.paste_text = run.current_text;
    // Taken after translation but before refinement or rewriting. guard_output measures the final
    // text against it and falls back to it.
    run.pre_model_text = run.current_text;
    // The refinement model gets the translation without its source, even when the output is
    // bilingual. accept_refined_text puts the two languages together again afterwards.
    run.post_process_input = run.translation && run.translation->translated_text
                                 ? *run.translation->translated_text
                                 : run.current_text;
    return true;
}

// The post-process preview; the accepted text or none.
std::optional<std::string> wait_for_post_process_preview(const PipelineServices& services,
                                                         const text_rules::PostProcessResult& r) {
    // Waits for the user's answer or the preview limit. The lambda holds its own share of the
    // windows, so it does not depend on the services object.
    return post_processing::run_preview_round_trip(
        *services.previews, *services.app.events,
        {.source_text = r.normalized_text, .preview_text = r.final_text, .origin = "post_process"},
        [windows = services.app.windows] { windows->show_main_window(); }, services.preview_limit);
}

// Stores a refined text as the current and the paste text. With a translation in the run, it
// replaces only the translated half and rebuilds the delivered form around it.
void accept_refined_text(RunState& run, std::string accepted) {
    if (!run.translation) {
        run.current_text = std::move(accepted);
    } else {
        auto& outcome = *run.translation;
        // A copy, because accepted is needed again below for the delivered text.
        outcome.translated_text = accepted;
        if (settings::field::translation_output_mode(*run.settings) ==
            settings::TranslationOutputMode::Bilingual) {
            // With accepted "Hallo" and source "Hello", TranslationThenSource gives "Hallo", a
            // blank line and "Hello"; the other layout turns the two round.
            const bool translation_first =
                settings::field::translation_bilingual_layout(*run.settings) ==
                settings::TranslationBilingualLayout::TranslationThenSource;
            outcome.text = translation_first
                               ? fmt::format("{}\n\n{}", accepted, outcome.source_text)
                               : fmt::format("{}\n\n{}", outcome.source_text, accepted);
        } else {
            outcome.text = std::move(accepted);
        }
        run.current_text = outcome.text;
    }
    run.paste_text = run.current_text;
}

// Refinement with its preview; false when the run was cancelled.
bool post_process(const PipelineServices& services, RunState& run) {
    if (run.post_process_will_run && !run.aborted) {
        if (run_cancelled(services, run, "before post-processing"))
            return false;
        // targets and llm hold plain pointers to the overlay sink and to each other, so all three
        // must stay in scope until refine_transcript has returned.
        OverlayEvents overlay(services.app.windows);
        const PostProcessEventTargets targets{.all = services.app.events.get(),
                                              .recording_overlay = &overlay};
        const PostProcessServices llm{*services.llm, *services.platform_llm, *services.secrets,
                                      &targets};
        auto refined = refine_transcript(
            llm,
            {.screen_context = run.screen_snippets ? &*run.screen_snippets : nullptr,
             .app_context = run.target,
             .context_impact = run.context_impact},
            *run.settings, run.post_process_input);
        // Kept before any check, so hand_off can learn of a failure even though the run goes on
        // with the unrefined text.
        run.post_process_error = std::move(refined.failure);
        const auto& output = refined.output;
        if (run_cancelled(services, run, "after post-processing"))
            return false;
        if (output) {
            if (output->result.context_impact)
                run.context_impact = *output->result.context_impact;
            if (run_cancelled(services, run, "before post-process preview"))
                return false;
            // Without a preview the model's text counts as accepted. With one, the user's answer
            // replaces it and may be empty.
            std::optional<std::string> accepted = output->result.final_text;
            if (settings::field::show_preview_before_paste(*run.settings)) {
                run.preview_shown = true;
                accepted = wait_for_post_process_preview(services, output->result);
            }
            // Checked again because the preview can stay open for long, and a run cancelled
            // meanwhile must not deliver its text.
            if (run_cancelled(services, run, "after post-process preview"))
                return false;
            if (accepted) {
                accept_refined_text(run, std::move(*accepted));
            } else {
                // A rejected preview clears paste_text, so nothing is pasted. current_text goes
                // back to what the model was given, so the words themselves are not lost.
                run.paste_text.reset();
                run.current_text = run.post_process_input;
            }
            run.post_processed_text = run.current_text;
            run.post_process_prompt = output->system_prompt;
            if (!output->result.dictionary_hits.empty())
                run.dictionary_hits = output->result.dictionary_hits;
        }
        // Refinement gave no output, but the dictionary, snippets, script conversion or
        // translation may have changed the words. That result is still recorded as the processed
        // text.
        if (!output && run.current_text != run.raw_text)
            run.post_processed_text = run.current_text;
    } else if (run.current_text != run.raw_text) {
        run.post_processed_text = run.current_text;
    }
    // The comparison is with the words as recognised, so a dictionary or script change counts here
    // as well as a model's.
    run.context_impact.context_changed_output = run.current_text != run.raw_text;
    return true;
}

// The rewrite of the selected text; false when the run was cancelled.
bool rewrite_selection(const PipelineServices& services, RunState& run) {
    if (run_cancelled(services, run, "before selection rewrite"))
        return false;
    // Used below without a null test, so this method may be called only in selection mode, as
    // run_stages does.
    const auto* captured = run.selection();
    SelectionRewriteRun rewrite{.selection = captured->text,
                                .capture_kind = captured->capture_kind,
                                .current_text = run.current_text,
                                .post_processed_text = run.post_processed_text,
                                .paste_text = run.paste_text};
    const SelectionRewriteServices llm{*services.llm, *services.platform_llm, *services.secrets,
                                       *services.app.events};
    (void)rewrite_selection_in_pipeline(llm, *run.settings, rewrite);
    // The rewrite answers through these three fields, and the call's return value is dropped.
    // paste_text may come back unset, which means no paste.
    run.current_text = std::move(rewrite.current_text);
    run.post_processed_text = std::move(rewrite.post_processed_text);
    run.paste_text = std::move(rewrite.paste_text);
    return !run_cancelled(services, run, "after selection rewrite");
}

// The translation preview; false when the run was cancelled.
bool preview_translation(const PipelineServices& services, RunState& run) {
    // Three cases need no question: no translated text, a translation that
    // should_preview_translation lets through, and a run whose preview belongs to post_process.
    // The last keeps the user from being asked twice about one text.
    if (!run.translation || !run.translation->translated_text ||
        !should_preview_translation(*run.settings, run.translation->text) ||
        (run.post_process_will_run && settings::field::show_preview_before_paste(*run.settings)))
        return true;
    run.preview_shown = true;
    if (run_cancelled(services, run, "before translation preview"))
        return false;
    selection::SelectionActionServices preview_services{
        .events = services.app.events,
        .previews = services.previews,
        .show_main_window = [windows = services.app.windows] { windows->show_main_window(); },
        .preview_limit = services.preview_limit};
    auto accepted = selection::request_translation_preview(
        preview_services, {.source_text = run.translation->source_text,
                           .preview_text = run.translation->text,
                           .translated_text = run.translation->translated_text,
                           .destination_label = std::string(settings::to_stored_name(
                               settings::field::translation_destination_mode(*run.settings))),
                           .origin = "translation_dictation"});
    if (accepted) {
        // The accepted text may have been edited, so the translation record, the current text and
        // the paste text all take it and stay in step.
        run.translation->text = *accepted;
        run.current_text = *accepted;
        run.paste_text = std::move(*accepted);
    } else {
        // Only the paste is dropped. current_text keeps the translation for hand_off.
        run.paste_text.reset();
    }
    return !run_cancelled(services, run, "after translation preview");
}

// Checks that the models left the slots whole, then puts the protected values back. With no slots
// there is nothing to check or restore.
void guard_phrase_key_slots(const PipelineServices& services, RunState& run) {
    const auto& slots = run.phrase_key_slots;
    if (slots.empty())
        return;
    // Both texts are tested because a rewrite can set them separately, and damage in either one
    // rejects the model's result.
    if (!all_slots_intact(slots, run.current_text) ||
        (run.paste_text && !all_slots_intact(slots, *run.paste_text))) {
        log::warn(kLog, "A model altered a protected Phrase Key slot; rejecting model output");
        emit_text_event(*services.app.events, "recording-error", kSlotAltered);
        run.post_processed_text.reset();
        // In selection mode the spoken words cannot stand in for the rewritten selection, so
        // nothing is pasted. A dictation falls back to the expanded text from before translation
        // and refinement.
        if (run.selection_mode()) {
            run.paste_text.reset();
        } else if (run.expanded_text) {
            run.current_text = *run.expanded_text;
            run.paste_text = *run.expanded_text;
        }
    }
    const auto restore = [&](std::string& text) { text = restore_slots(slots, text); };
    const auto restore_optional = [&](std::optional<std::string>& text) {
        if (text)
            restore(*text);
    };
    // Comes after the rejection above because the fallback text holds slots too. pre_model_text is
    // restored as well, since guard_output compares with it and may paste it.
    restore(run.current_text);
    restore(run.pre_model_text);
    restore_optional(run.paste_text);
    restore_optional(run.post_processed_text);
    if (run.translation) {
        restore(run.translation->source_text);
        restore(run.translation->text);
        restore_optional(run.translation->translated_text);
    }
}

// The spoken submit command and the output guards. The submit key is taken from the words
// before any model: a model's output, whose input holds untrusted screen text, must not press
// Enter in the target application. The spoken command is a key, not words: the plain-text
// fallback and the reference the output is measured against leave it out, as the delivered
// text does.
void guard_output(RunState& run) {
    auto spoken = detect_submit_voice_command(run.pre_model_text);
    run.submit_override = spoken.key;
    run.pre_model_text = std::move(spoken.text);
    run.current_text = detect_submit_voice_command(run.current_text).text;
    // An unset paste_text stays unset, so a rejected preview or a refused retraction is not
    // brought back by the line below.
    if (!run.paste_text)
        return;
    run.paste_text = run.current_text;
    const bool artifacts = contains_llm_artifacts(*run.paste_text);
    // Artifacts condemn a text on their own; the second test is relative, setting the output
    // against the text from before the models. Passing both leaves the paste as it is.
    if (!artifacts && !looks_like_suspicious_output(*run.paste_text, run.pre_model_text))
        return;
    const auto& binding = run.inputs.binding_id;
    // The plain text holds the spoken words here, not a version of the selected text, so there is
    // no fallback to paste. In a dictation both cases below paste pre_model_text.
    if (run.selection_mode()) {
        log::warn(kLog,
                  "Blocking suspicious rewrite-selection output for binding '{}'; skipping paste",
                  binding);
        run.paste_text.reset();
    } else if (artifacts) {
        log::warn(kLog,
                  "Blocking suspicious paste candidate for binding '{}'; using plain-text "
                  "fallback instead",
                  binding);
        run.paste_text = run.pre_model_text;
    } else {
        log::warn(kLog,
                  "Blocking suspicious rewrite drift for binding '{}'; using plain-text "
                  "fallback instead",
                  binding);
        run.paste_text = run.pre_model_text;
    }
}

// The capture stopped and the settings of the run; false when the run ended there.
bool stop_capture(const PipelineServices& services, RunState& run) {
    // An empty partial text clears the live words of the recording.
    stt::emit_partial_transcription(services.app.events.get(), "");
    // Removed, not just read, so the next recording on the same binding cannot pick up an old
    // target.
    auto target = dictation::dictation_targets().remove(run.inputs.binding_id);
    log::debug(kLog, "Starting async transcription task for binding: {}", run.inputs.binding_id);
    const auto started = Clock::now();
    auto stopped = services.app.recorder->stop_recording(run.inputs.binding_id);
    // Without samples there is nothing to recognise, so the live session is closed and the run
    // ends in the idle state.
    if (!stopped) {
        services.transcription->stop_partial_session();
        log::debug(kLog, "No samples retrieved from recording stop");
        show_idle(services);
        return false;
    }
    core::check_latency_budget("stop_capture", Clock::now() - started);
    log::debug(kLog, "Recording stopped and samples retrieved in {}, sample count: {}",
               millis_text(Clock::now() - started), stopped->samples.size());
    run.recording_file = std::move(stopped->file);
    if (run_cancelled(services, run, "before transcription")) {
        services.transcription->stop_partial_session();
        return false;
    }
    // Moved into a shared constant buffer, which lets the recognition worker and the history save
    // use the same samples without copying them.
    run.samples = std::make_shared<const std::vector<float>>(std::move(stopped->samples));
    run.target = target ? target->app : std::nullopt;
    // The application stored for the binding comes first. Only when it is unknown is the
    // application in front now used, which may have changed since the recording began.
    if (!run.target)
        run.target = dictation::detect_front_application(services.app);
    // The settings are read here, after the stop, and stay fixed for the rest of the run. The URL
    // comes only from the stored target; the fallback above has none.
    settle_effective_settings(services, run, target ? target->url : std::nullopt);
    return true;
}

// The notice takes the overlay's place and hides it in its own time.
void show_no_speech(const PipelineServices& services) {
    log::info(kLog, "{}", kNoSpeechText);
    // Without a notice service nothing would hide the recording overlay later, so show_idle hides
    // it at once.
    if (!services.notice) {
        show_idle(services);
        return;
    }
    services.app.tray->update_tray_icon(TrayState::Idle);
    services.notice->show_delivery_notice(std::string(kNoSpeechText));
}

// Recognition and the Chinese script; false when the run ended there.
bool recognise(const PipelineServices& services, RunState& run) {
    auto result = transcribe(services, run);
    if (!result)
        return false;
    // A result such as "..." counts as no speech, the same as an empty one.
    if (result->text.empty() || !has_letter_or_digit(result->text)) {
        show_no_speech(services);
        return false;
    }
    if (run_cancelled(services, run, "after transcription"))
        return false;
    // Refreshed only after recognition, so the hints given to the engine came from the earlier
    // screen state, while the shaping, snippet and refinement stages see the new one.
    if (services.context) {
        screen_context::NoRefreshSources none;
        run.screen_snippets = screen_context::refresh_screen_context_on_dictation_stop(
            *services.context, *run.settings, run.target,
            services.screen_refresh ? *services.screen_refresh : none);
    }
    run.prompt_applied = result->prompt_applied;
    // Copied before the move below and before the script conversion. raw_text is the baseline
    // post_process compares with, so a converted script alone already counts as a change.
    run.raw_text = result->text;
    run.current_text = std::move(result->text);
    run.segments = std::move(result->segments);
    if (auto converted = text_rules::convert_chinese_script(*run.settings, run.current_text))
        run.current_text = std::move(*converted);
    return !run_cancelled(services, run, "after language conversion");
}

// The order matters. Dictionary and retraction work on spoken words, expansion follows them, and
// translation and the models see slots in place of protected values. Each early return leaves
// hand_off uncalled.
void run_stages(const PipelineServices& services, RunState& run) {
    if (!stop_capture(services, run) || !recognise(services, run))
        return;
    shape_transcript(services, run);
    apply_spoken_cues(services, run);
    expand_phrase_keys(services, run);
    if (!translate(services, run) || !post_process(services, run))
        return;
    // Exactly one of the two runs: a selection is rewritten, while a dictation may ask about its
    // translation.
    if (run.selection_mode() ? !rewrite_selection(services, run)
                             : !preview_translation(services, run))
        return;
    // Slots are restored first, so guard_output judges and compares texts with their real values
    // in them.
    guard_phrase_key_slots(services, run);
    guard_output(run);
    // run is moved from here, so nothing may read it afterwards.
    hand_off(services, std::move(run));
}

}  // namespace

// Hints for recognition while the recording still runs. The rule and settings are worked out as
// for the final pass, but no write-rule match is announced, so asking for hints raises no such
// event.
std::optional<std::vector<std::string>> live_recognition_hints(
    const PipelineServices& services, const dictation::DictationTarget& target) {
    const auto snapshot_copy = settings::read_copy(*services.app.settings);
    const settings::AppSettings& snapshot = *snapshot_copy;
    const auto rule = dictation::resolve_dictation_write_rule(snapshot, target.app, target.url);
    // The ruled copy is a temporary that lives until the whole expression ends. This is enough,
    // because the hints are returned by value.
    return recognition_hints(services, *ruled_settings(services, snapshot, rule, target.app),
                             target.app);
}

// Ends the visible part of a run: the overlay goes and the tray icon returns to idle.
void show_idle(const PipelineServices& services) {
    dictation::hide_recording_overlay(services.app);
    services.app.tray->update_tray_icon(TrayState::Idle);
}

bool run_cancelled(const PipelineServices& services, const RunState& run, std::string_view label) {
    // The hook runs before the cancelled state is read, so a cancellation it causes is seen at
    // this same checkpoint.
    if (services.at_checkpoint)
        services.at_checkpoint(label);
    return text_output::is_run_cancelled(services.transcription->state().cancelled_through,
                                         run.inputs.run_id, label);
}

// Runs work on the blocking pool and blocks the caller until it has ended. An exception in the
// work comes back as a WorkerFailure and does not cross the thread.
std::expected<void, WorkerFailure> await_blocking(const PipelineServices& services,
                                                  std::function<void()> work) {
    // A promise cannot be copied, so it is held by a shared pointer, which keeps the task lambda
    // copyable. The value is an optional message: none means success.
    auto done = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = done->get_future();
    const bool spawned = services.spawn_blocking([done, work = std::move(work)] {
        try {
            work();
            done->set_value(std::nullopt);
        } catch (const std::exception& error) {
            // Even an exception with an empty message gives an engaged optional, so it is still
            // told apart from success.
            done->set_value(std::string(error.what()));
        } catch (...) {
            done->set_value(std::string("unknown failure"));
        }
    });
    // started is false here because the work never ran. transcribe relies on this to end the run
    // quietly and not report a failed recognition.
    if (!spawned)
        return std::unexpected(WorkerFailure{false, "the blocking pool takes no more tasks"});
    try {
        if (auto failure = future.get())
            return std::unexpected(WorkerFailure{true, std::move(*failure)});
    } catch (const std::future_error&) {
        // The pool stopped and dropped the task.
        return std::unexpected(WorkerFailure{true, "the task was cancelled"});
    }
    return {};
}

// The run's whole state lives on this stack frame, so the call returns only when the stages have
// ended or handed it over.
void run_dictation_pipeline(const PipelineServices& services, PipelineRun inputs) {
    RunState run{.inputs = std::move(inputs)};
    run_stages(services, run);
}

// Any one of the four reasons is enough. A translation of 20 characters is previewed in bilingual
// mode, for example, while a plain one needs the preview setting, the preview destination or more
// than 1200 characters.
bool should_preview_translation(const settings::AppSettings& settings, std::string_view output) {
    return settings::field::show_preview_before_paste(settings) ||
           settings::field::translation_destination_mode(settings) ==
               settings::TranslationDestinationMode::PreviewThenPaste ||
           settings::field::translation_output_mode(settings) ==
               settings::TranslationOutputMode::Bilingual ||
           text::char_count(output) > kTranslationPreviewAbove;
}

// The message is copied into an owned string for the payload. A failed delivery is ignored on
// purpose, so a missing window cannot stop a run.
void emit_text_event(platform::EventSink& events, std::string_view event,
                     std::string_view message) {
    (void)events.emit(event, std::string(message));
}

}  // namespace wim_dax::actions::pipeline
