/*
 * Turns a stored transcript into meeting notes in two stages. The command side checks the meeting,
 * the provider, the model and the transcript, marks the session and hands over a job; the job side
 * then condenses the text, and the finishing function stores the result. The job carries the
 * guard, the session and the transcript, so it does not depend on the caller's locals.
 * Cancellation is polled through the guard between model calls.
 */
#include "meeting_capture/meeting_summary.h"

#include <algorithm>
#include <vector>

#include "core/secrets/secrets.h"
#include "llm/llm_client.h"
#include "llm/platform_calls.h"
#include "meeting_capture/meeting_analysis_steps.h"
#include "meeting_capture/meeting_files.h"
#include "platform/tasks/blocking_call.h"
#include "platform/text/trim.h"
#include "platform/text/words.h"
#include "settings/app_settings.h"
#include "settings/settings_normalization.h"

namespace wim_dax::meeting_capture {
namespace {

// 32 × 1,048,576 bytes, compared with the joined notes of a single pass.
constexpr std::uint64_t kJoinedNotesLimit = 33'554'432;
constexpr std::int32_t kPlatformAnswerTokens = 1'200;

using Words = std::vector<std::string_view>;

// `split_pieces` never cuts inside a word, so a longer one would make a piece over the limit. This
// check therefore has to precede every split.
bool has_oversized_word(const Words& words) {
    return std::ranges::any_of(
        words, [](std::string_view word) { return word.size() > kSummaryPieceBytes; });
}

// Words joined by single spaces into pieces of at most 6,000 bytes; line structure is not kept.
std::vector<std::string> split_pieces(const Words& words) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const std::string_view word : words) {
        // The extra 1 is the joining space. With 5,990 bytes in the piece, a 9-byte word makes
        // exactly 6,000 and still fits; a 10-byte word starts a new piece.
        if (!piece.empty() && piece.size() + 1 + word.size() > kSummaryPieceBytes) {
            pieces.push_back(std::move(piece));
            piece.clear();
        }
        if (!piece.empty()) {
            piece += ' ';
        }
        piece += word;
    }
    if (!piece.empty()) {
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// A missing secret store or a missing key yields an empty key and the request goes ahead; only a
// failed lookup stops it.
std::expected<std::string, std::string> provider_key(const MeetingAnalysisServices& services,
                                                     const std::string& provider_id) {
    if (!services.secrets) {
        return std::string();
    }
    auto key = core::get_post_process_api_key(*services.secrets, provider_id);
    if (!key) {
        return std::unexpected(key.error());
    }
    return key->value_or("");
}

// The platform model is asked without a key, in a blocking call; other providers go through the
// chat client. `run_blocking` hands the answer back here, so the locals that the lambda captures
// by reference are still alive while it runs.
std::expected<std::string, std::string> ask_model(const MeetingSummaryJob& job,
                                                  const std::string& piece) {
    const auto& services = *job.services;
    if (job.provider.id == "apple_intelligence") {
        const auto runtime = services.runtime.lock();
        auto answer = tasks::run_blocking(runtime.get(), [&] {
            return llm::run_apple_llm(kSummaryInstructions, piece, kPlatformAnswerTokens,
                                      *services.platform);
        });
        if (!answer) {
            return std::unexpected(answer.error());
        }
        return std::move(*answer);
    }
    auto key = provider_key(services, job.provider.id);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto answer = llm::llm_chat_with_options(*key, piece,
                                             {.system_prompt = std::string(kSummaryInstructions)},
                                             job.provider, job.model, services.llm.get());
    if (!answer) {
        return std::unexpected(answer.error());
    }
    if (!*answer) {
        return std::unexpected(std::string("Local summary model returned no content."));
    }
    return std::move(**answer);
}

std::string summary_document(std::string_view notes) {
    return "# Meeting summary\n\nMachine-generated; verify against the transcript before relying "
           "on it.\n\n" +
           std::string(notes) + "\n";
}

// Takes the job's outcome, good or bad, and stores the session in either case. `summary_ready` is
// set only once the file is written, so notes that failed to reach the disk do not raise it.
void finish_summary(MeetingSummaryJob& job,
                    const std::expected<std::string, std::string>& outcome) {
    auto& session = job.session;
    session.state = "ready";  // the transcript is still there, whatever happened
    if (!outcome) {
        session.analysis_error = outcome.error();
    } else if (auto written = write_file_atomically(job.meeting_dir / "summary.md", *outcome);
               !written) {
        session.analysis_error = written.error();
    } else {
        session.summary_ready = true;
        settle_recovered_meeting(session);
    }
    store_analysis_outcome(*job.services, job.meeting_dir, session, "summary");
}

}  // namespace

// The meeting is marked only after the last check that can refuse the command, so a refusal does
// not leave the session in "summarizing".
std::expected<void, std::string> summarize_meeting(
    std::shared_ptr<const MeetingAnalysisServices> services, std::string_view id) {
    auto opened = open_meeting_for_analysis(*services->manager, id);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    if (!opened->session.transcript_ready) {
        return std::unexpected(std::string("Transcribe the meeting before creating a summary."));
    }
    const auto settings = services->host->get_settings();
    const auto provider =
        std::ranges::find(settings.post_process_providers, settings.post_process_provider_id,
                          &settings::PostProcessProvider::id);
    if (provider == settings.post_process_providers.end()) {
        return std::unexpected(std::string("Choose a local Refine provider first."));
    }
    if (!settings::is_local_provider(*provider)) {
        return std::unexpected(std::string(
            "Meeting summaries are local-only. Choose Apple Intelligence or a local model in "
            "Refine settings first."));
    }
    const auto chosen = settings.post_process_models.find(provider->id);
    std::string model = chosen == settings.post_process_models.end() ? "" : chosen->second;
    if (provider->id != "apple_intelligence" && text::trim(model).empty()) {
        return std::unexpected(
            std::string("Select a local Refine model before generating a summary."));
    }
    auto transcript = read_meeting_document(opened->dir / "transcript.md", kTranscriptLimitBytes);
    if (!transcript) {
        return std::unexpected(transcript.error());
    }
    if (auto marked = mark_meeting_analysis(*services, opened->dir, opened->session, "summarizing");
        !marked) {
        return marked;
    }
    // Moving the guard into the job ties it to the job's lifetime instead of this call's. The
    // fields of `opened` are moved from here and must not be read afterwards.
    auto job = std::make_shared<MeetingSummaryJob>(
        MeetingSummaryJob{.guard = std::move(opened->guard),
                          .services = services,
                          .meeting_dir = std::move(opened->dir),
                          .session = std::move(opened->session),
                          .provider = *provider,
                          .model = std::move(model),
                          .transcript = std::move(*transcript)});
    start_analysis_job(*services, std::move(job), run_meeting_summary, finish_summary);
    return {};
}

// Condenses in passes: each pass asks the model about every piece and joins the answers, which
// become the next pass's input. Five answers of 1,000 bytes join to 5,008 with the four two-byte
// separators, so the next pass has one piece and its answer is the result.
std::expected<std::string, std::string> run_meeting_summary(const MeetingSummaryJob& job) {
    std::string current = job.transcript;
    Words words = text::split_white_space(current);
    if (has_oversized_word(words)) {
        return std::unexpected(std::string(
            "The transcript contains an unbroken token larger than the local model context "
            "budget. Inspect the transcript before summarizing; original audio is preserved."));
    }
    for (int pass = 1;; ++pass) {
        const auto pieces = split_pieces(words);
        std::string joined;
        for (const auto& piece : pieces) {
            if (job.guard.cancelled()) {
                return std::unexpected(
                    std::string("Summary cancelled. Previous notes and transcript are preserved."));
            }
            auto notes = ask_model(job, piece);
            if (!notes) {
                return std::unexpected(notes.error());
            }
            if (text::trim(*notes).empty()) {
                return std::unexpected(std::string("Local model returned an empty summary."));
            }
            joined += joined.empty() ? *notes : "\n\n" + *notes;
        }
        current = std::move(joined);
        // The words are views into `current`, so the assignment above invalidates the old ones;
        // they must be split anew before anything reads them.
        words = text::split_white_space(current);
        if (has_oversized_word(words) || current.size() > kJoinedNotesLimit) {
            return std::unexpected(std::string(
                "The local model returned an oversized summary. Audio and previous notes are "
                "preserved."));
        }
        // Catches a cancel that arrived during the last model call, which the check inside the
        // loop above no longer sees.
        if (job.guard.cancelled()) {
            return std::unexpected(std::string("Summary cancelled."));
        }
        // One piece means the model saw the whole input at once. `current` is its answer as
        // received, line breaks included, since only the model's input is flattened.
        if (pieces.size() == 1) {
            return summary_document(current);
        }
        // The fifth pass may still succeed with a single piece; with more than one, its joined
        // notes are given up.
        if (pass == kSummaryPasses) {
            return std::unexpected(std::string(
                "Summary could not be reduced within the local model's context limit. The "
                "transcript and audio are preserved."));
        }
    }
}

}  // namespace wim_dax::meeting_capture
