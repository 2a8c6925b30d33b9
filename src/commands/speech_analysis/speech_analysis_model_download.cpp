/*
 * Carries one speech-analysis model from its catalogue entry to an installed folder with a working
 * runtime. The entry point claims the model id, lets a ModelDownload fetch the repository into a
 * staging folder and move it into place, frees the id, then runs the installer of the Python
 * environment the model needs. Errors travel up as plain text, and a cancel is one agreed text
 * among them, which decides whether the staging folder is deleted or kept for the next attempt.
 * Progress goes out as events along the way, and a null event sink silences them without changing
 * the work.
 */
#include "commands/speech_analysis/speech_analysis_model_download.h"

#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "commands/speech_analysis/speech_analysis_model_removal.h"
#include "models/hf_file_transfer.h"
#include "models/hf_listing.h"
#include "models/hf_snapshot.h"
#include "models/model_manager.h"
#include "models/partial_file.h"
#include "models/service_endpoints.h"
#include "platform/log/log.h"
#include "platform/tasks/blocking_call.h"
#include "speech_analysis/speech_analysis_catalog.h"
#include "speech_analysis/speech_analysis_model_paths.h"
#include "speech_analysis/speech_analysis_venv.h"
#include "stt/servers/gemma_venv.h"
#include "tts/sidecar/mlx_audio_venv.h"

namespace wim_dax::commands::speech_analysis {
namespace {

namespace fs = std::filesystem;
namespace catalog = wim_dax::speech_analysis;
using Descriptor = catalog::SpeechAnalysisModelDescriptor;
using nlohmann::ordered_json;

// Thirty minutes, set on the one client that serves the listing, the size probes and the file
// transfers alike.
constexpr auto kRequestLimit = std::chrono::seconds(1800);
constexpr std::string_view kLogTarget = "speech_analysis";

// A repository fetched besides the model's own, and the subfolder of the staging folder that
// receives it.
struct RelatedRepo {
    std::string_view repo;
    std::string_view folder;
};
// The pipeline loads its two sub-models from these folders inside its own.
constexpr RelatedRepo kPyannoteRelatedRepos[] = {
    {"pyannote/segmentation-3.0", "segmentation"},
    {"pyannote/wespeaker-voxceleb-resnet34-LM", "embedding"}};

// What to install after the files are in place. `file` is the text shown in the progress event,
// `join_failure` is a format string with one placeholder for the error, and `installer` points
// into the caller's installers, which must outlive the step.
struct RuntimeStep {
    std::string_view file;
    std::string_view join_failure;
    const RuntimeInstaller* installer;
};

// The three Gemma ids are matched before the catalogue is asked, so they get the Gemma environment
// whatever runtime their entry names. An empty result means that no setup is needed, and the
// download is then complete once its files are installed.
std::optional<RuntimeStep> runtime_step(const SpeechAnalysisRuntimeInstallers& installers,
                                        std::string_view model_id) {
    using history::SpeechAnalysisRuntime;
    if (model_id == "gemma4-e2b-audio" || model_id == "gemma4-e4b-audio" ||
        model_id == "gemma4-e2b-audio-mlx") {
        return RuntimeStep{"Gemma audio Python runtime",
                           "Failed to join Gemma audio runtime setup task: {}",
                           &installers.gemma_audio};
    }
    const auto model = catalog::find_speech_analysis_model(model_id);
    if (!model) {
        return std::nullopt;
    }
    if (model->runtime == SpeechAnalysisRuntime::PythonSidecar ||
        model->runtime == SpeechAnalysisRuntime::OnnxCpu) {
        return RuntimeStep{"speech-analysis Python runtime",
                           "Failed to join speech-analysis runtime setup task: {}",
                           &installers.speech_analysis};
    }
    if (model->runtime == SpeechAnalysisRuntime::MlxNative) {
        return RuntimeStep{"mlx-audio runtime", "Failed to join mlx-audio runtime setup task: {}",
                           &installers.mlx_audio};
    }
    return std::nullopt;
}

// One file of the listing. An empty size means the probe gave none: the file is still fetched, but
// it adds nothing to the total.
struct PlanEntry {
    std::string path;
    std::optional<std::uint64_t> size;
};

// Where an entry goes below `folder` and what an earlier attempt left of it there.
struct StagedEntry {
    fs::path target;
    models::StagedFile staged;
};
// Looks at the disk on each call, so the answer reflects what earlier transfers of this same run
// have written. It fails if the path is refused or the file cannot be inspected.
std::expected<StagedEntry, std::string> staged_entry(const fs::path& folder,
                                                     const PlanEntry& entry) {
    auto target = models::staging_path_for(folder, entry.path);
    if (!target) {
        return std::unexpected(target.error());
    }
    auto staged = models::inspect_staged_file(*target, entry.size);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    return StagedEntry{std::move(*target), *staged};
}

// The bytes of one repository's transfer, as its events count them.
struct Counters {
    // Includes bytes kept from an earlier attempt, so a resumed download does not start at 0.
    std::uint64_t downloaded = 0;
    // The sum of the known sizes only, so `downloaded` may pass it when a size is missing.
    std::uint64_t total = 0;
};

// One attempt at one model. It keeps references to the context and the descriptor, so both must
// outlive it, and `run` is meant to be called once per object because `bytes_` accumulates and is
// not reset at its start.
class ModelDownload {
public:
    ModelDownload(const SpeechAnalysisDownloadContext& context, const Descriptor& model,
                  models::CancelFlag cancel)
        : context_(context),
          model_(model),
          cancel_(std::move(cancel)),
          client_({.total_timeout = kRequestLimit}) {}

    std::expected<Descriptor, std::string> run(const std::string& repo);

private:
    // Asked for anew at each listing, size probe and transfer; the object does not keep a token.
    std::optional<std::string> token() const {
        return context_.stt_models.resolve_hugging_face_token();
    }
    bool cancelled() const { return models::is_cancelled(cancel_); }
    // Reads from the `main` branch. Size probe and transfer both build their link here, so they
    // refer to the same file.
    std::string file_url(std::string_view repo, std::string_view path) const {
        return fmt::format("{}/{}/resolve/main/{}", models::hugging_face_base_url(), repo,
                           escape_spaces_in_repo_path(path));
    }

    // The event carries the main model's id even while a related repository is fetched. `index`
    // counts from 1 for a file, and `mirror` also moves the entry in the dictation list for a
    // model shared with it.
    void emit(std::string_view phase, const Counters& bytes, std::optional<std::string> file,
              std::optional<std::size_t> index, std::optional<std::size_t> count,
              bool mirror) const {
        if (context_.events == nullptr) {
            return;
        }
        emit_speech_analysis_download_progress(*context_.events,
                                               {.model_id = model_.id,
                                                .phase = phase,
                                                .downloaded_bytes = bytes.downloaded,
                                                .total_bytes = bytes.total,
                                                .file = std::move(file),
                                                .file_index = index,
                                                .file_count = count});
        if (mirror) {
            emit_sidecar_model_download_progress(*context_.events, context_.stt_models, model_.id,
                                                 bytes.downloaded, bytes.total);
        }
    }

    std::expected<std::vector<std::string>, std::string> list_files(std::string_view repo,
                                                                    bool gated) const;
    std::expected<std::vector<PlanEntry>, std::string> plan(std::string_view repo,
                                                            std::vector<std::string> names,
                                                            Counters& bytes) const;
    std::expected<void, std::string> transfer(std::string_view repo, const PlanEntry& entry,
                                              const fs::path& target, std::uint64_t offset,
                                              Counters& bytes, std::size_t position,
                                              std::size_t count) const;
    // Transfers every entry not yet whole; `label` announces those already whole (none: silent).
    std::expected<void, std::string> fetch_entries(std::string_view repo, const fs::path& folder,
                                                   const std::vector<PlanEntry>& entries,
                                                   Counters& bytes,
                                                   std::optional<std::string_view> label) const;
    std::expected<void, std::string> fetch_related(std::string_view repo,
                                                   const fs::path& folder) const;
    std::expected<void, std::string> repair(const fs::path& staging,
                                            const std::vector<PlanEntry>& entries,
                                            std::string_view repo);

    const SpeechAnalysisDownloadContext& context_;
    const Descriptor& model_;
    // Checked between steps and also handed to the listing, probe and transfer calls.
    models::CancelFlag cancel_;
    http::Client client_;
    // Counts the main repository only; each related repository uses counters of its own.
    Counters bytes_;
};

// The entry point compares the error with this same constant to tell a cancel from a failure, so
// the text must travel up unchanged. Wrapping it in a longer message would turn a cancel into a
// failure and leave the staging folder behind.
std::unexpected<std::string> download_cancelled() {
    return std::unexpected(std::string(models::kDownloadCancelled));
}

// Listing names become paths below the staging folder, so a name that starts with '/' or has a
// `..` part is turned down. Parts are compared whole: `a/../b` is refused, while `a..b` passes.
bool is_ordinary_relative_path(std::string_view name) {
    if (name.starts_with('/')) {
        return false;
    }
    for (const auto& part : fs::path(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// Returns the names worth fetching, in listing order. The result is never an empty list, since
// that case is an error.
std::expected<std::vector<std::string>, std::string> ModelDownload::list_files(
    std::string_view repo, bool gated) const {
    const auto found = token();
    // A gated repository without a token is refused before any request is sent, so the user gets
    // the steps to take instead of an HTTP status.
    if (gated && !found) {
        return std::unexpected(fmt::format(
            "{} requires Hugging Face access. Open the model access page, accept the terms with "
            "your Hugging Face account, save a read token in Wim Dax, then download again.",
            repo));
    }
    auto body = models::fetch_hf_model_info(client_, repo, found, cancel_);
    if (!body) {
        return std::unexpected(models::describe_hf_listing_failure(
            body.error(), repo,
            {.access_hint = gated ? " Accept the model terms on Hugging Face, then save a read "
                                    "token in Wim Dax or run `hf auth login`."
                                  : " Run `hf auth login` or set HF_TOKEN if this repo requires "
                                    "authentication.",
             .status_failure = "Failed to fetch Hugging Face repo info for {}: HTTP {}",
             .status_with_reason = true}));
    }
    auto siblings = models::parse_hf_model_info(*body, models::HfSiblings::Required);
    if (!siblings) {
        return std::unexpected(
            fmt::format("Failed to decode repo info for {}: {}", repo, siblings.error()));
    }
    std::vector<std::string> kept;
    // Unwanted names are dropped without an error, so one odd entry does not stop the whole
    // download.
    for (auto& sibling : *siblings) {
        if (!models::is_hf_housekeeping_name(sibling.rfilename) &&
            is_ordinary_relative_path(sibling.rfilename)) {
            kept.push_back(std::move(sibling.rfilename));
        }
    }
    // Also reached when the repository has files but the filter dropped all of them.
    if (kept.empty()) {
        return std::unexpected(fmt::format("No downloadable files were found in {}.", repo));
    }
    return kept;
}

// Asks for the sizes one file at a time before anything is transferred, so that the total is known
// from the first progress event. A size that cannot be found does not fail the plan.
std::expected<std::vector<PlanEntry>, std::string> ModelDownload::plan(
    std::string_view repo, std::vector<std::string> names, Counters& bytes) const {
    std::vector<PlanEntry> entries;
    for (auto& name : names) {
        if (cancelled()) {
            return download_cancelled();
        }
        const auto size = models::probe_hf_file_size(
            client_,
            {.url = file_url(repo, name), .token_on_first = false, .linked_size_on_second = true},
            token(), cancel_);
        if (size) {
            // Saturating, so absurdly large sizes stop at the maximum instead of wrapping round to
            // a small total.
            bytes.total = models::saturating_add(bytes.total, *size);
        }
        entries.push_back({std::move(name), size});
    }
    // The check in the loop runs before each probe, so a cancel that arrives during the last one
    // is caught only here. Without it, a probe cut short would pass for a file of unknown size.
    if (cancelled()) {
        return download_cancelled();
    }
    return entries;
}

// Fetches one file from `offset` onwards and reduces a failure to its message. The caller must
// already have counted the first `offset` bytes in `bytes.downloaded`, which is handed on as the
// running count.
std::expected<void, std::string> ModelDownload::transfer(
    std::string_view repo, const PlanEntry& entry, const fs::path& target, std::uint64_t offset,
    Counters& bytes, std::size_t position, std::size_t count) const {
    auto transferred =
        models::transfer_hf_file({.client = &client_,
                                  .url = file_url(repo, entry.path),
                                  .name = entry.path,
                                  .target = target,
                                  .offset = offset,
                                  .expected = entry.size,
                                  .token = token(),
                                  .cancel = cancel_,
                                  .status_with_reason = true,
                                  .report =
                                      [&](std::uint64_t) {
                                          // The callback ignores its own argument and reads
                                          // `bytes`, so the event shows progress over the whole
                                          // repository, not over this file. It captures by
                                          // reference and is valid only while this call runs.
                                          emit("downloading", bytes, entry.path, position, count,
                                               /*mirror=*/true);
                                      }},
                                 bytes.downloaded);
    if (!transferred) {
        return std::unexpected(std::move(transferred.error().message));
    }
    return {};
}

// Runs the same list, plan and fetch sequence as the main repository, but always as gated: without
// a token the whole model download fails here, even if the main repository needs none. With no
// label, files already whole are passed over silently.
std::expected<void, std::string> ModelDownload::fetch_related(std::string_view repo,
                                                              const fs::path& folder) const {
    auto names = list_files(repo, /*gated=*/true);
    if (!names) {
        return std::unexpected(names.error());
    }
    if (cancelled()) {
        return download_cancelled();
    }
    Counters bytes;
    auto entries = plan(repo, std::move(*names), bytes);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    return fetch_entries(repo, folder, *entries, bytes, std::nullopt);
}

// Works through the entries in order and stops at the first error, leaving what was written so far
// in the folder. Take a whole file of 100 bytes and then one with a resume offset of 20: the count
// goes to 100, then to 120, before the second transfer starts.
std::expected<void, std::string> ModelDownload::fetch_entries(
    std::string_view repo, const fs::path& folder, const std::vector<PlanEntry>& entries,
    Counters& bytes, std::optional<std::string_view> label) const {
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = entries[i];
        if (cancelled()) {
            return download_cancelled();
        }
        auto staged = staged_entry(folder, entry);
        if (!staged) {
            return std::unexpected(staged.error());
        }
        if (staged->staged.complete) {
            // Skipped files count as downloaded too, otherwise a resumed run would never reach its
            // total.
            bytes.downloaded = models::saturating_add(bytes.downloaded, staged->staged.present);
            if (label) {
                emit(*label, bytes, entry.path, i + 1, count, /*mirror=*/true);
            }
            continue;
        }
        const std::uint64_t offset = staged->staged.resume_offset;
        // Counted before the transfer starts, so the first report already includes the part on
        // disk.
        bytes.downloaded = models::saturating_add(bytes.downloaded, offset);
        if (auto done = transfer(repo, entry, staged->target, offset, bytes, i + 1, count); !done) {
            return done;
        }
        // One more event after the transfer, so that the file's final count is shown whenever the
        // last report was made.
        emit("downloading", bytes, entry.path, i + 1, count, /*mirror=*/true);
    }
    return {};
}

// Fetches again the required files the listing holds but the staging folder lacks.
std::expected<void, std::string> ModelDownload::repair(const fs::path& staging,
                                                       const std::vector<PlanEntry>& entries,
                                                       std::string_view repo) {
    std::vector<std::size_t> positions;
    // A required name that the listing does not hold is skipped here, because there is nothing to
    // fetch; the check that follows in `run` then reports it as missing.
    for (const auto& name : catalog::missing_speech_analysis_model_files(model_.id, staging)) {
        const auto found = std::ranges::find(entries, name, &PlanEntry::path);
        if (found != entries.end()) {
            positions.push_back(static_cast<std::size_t>(found - entries.begin()));
        }
    }
    if (positions.empty()) {
        return {};
    }
    // The count is taken again from the disk over all entries, not carried on from the first pass,
    // so that bytes fetched a second time are not added on top.
    std::uint64_t present = 0;
    for (const auto& entry : entries) {
        auto staged = staged_entry(staging, entry);
        if (!staged) {
            return std::unexpected(staged.error());
        }
        const std::uint64_t have = staged->staged.present;
        // Capped at the known size: 120 bytes on disk for an entry of 100 count as 100. Without a
        // size the bytes count as they are.
        present = models::saturating_add(present, entry.size ? std::min(have, *entry.size) : have);
    }
    bytes_.downloaded = present;
    const std::size_t count = entries.size();
    emit("repairing", bytes_, std::nullopt, std::nullopt, count, /*mirror=*/false);
    for (const std::size_t at : positions) {
        if (cancelled()) {
            return download_cancelled();
        }
        const auto& entry = entries[at];
        auto staged = staged_entry(staging, entry);
        if (!staged) {
            return std::unexpected(staged.error());
        }
        // Inspected again right before the fetch; an entry that is whole is left alone, and the
        // final check in `run` has the last word on it.
        if (staged->staged.complete) {
            continue;
        }
        // The resume offset is not added here, unlike in `fetch_entries`, because the sum above
        // already holds it. The position refers to the full list, so the third entry of nine shows
        // as 3 of 9 even if it is the only one repaired.
        if (auto done = transfer(repo, entry, staged->target, staged->staged.resume_offset, bytes_,
                                 at + 1, count);
            !done) {
            return done;
        }
    }
    return {};
}

// Leaves a real directory at the staging path. One that is already there keeps its contents, which
// is what makes resuming possible, and `existed` tells the caller that something was found.
std::expected<fs::path, std::string> prepare_staging(const std::string& model_id, bool& existed) {
    auto staging = speech_analysis_staging_dir(model_id);
    if (!staging) {
        return std::unexpected(staging.error());
    }
    std::error_code error;
    // Looks at the link itself, not at its target: a symbolic link to a folder is not taken for a
    // directory, and only the link is removed.
    const auto status = fs::symlink_status(*staging, error);
    existed = fs::exists(status);
    if (existed && !fs::is_directory(status)) {
        fs::remove(*staging, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear invalid staging file: {}", error.message()));
        }
    }
    // Not an error when the directory is already there.
    fs::create_directories(*staging, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create staging dir: {}", error.message()));
    }
    return staging;
}

// The listing and the sizes come first, so a failure there does not touch the staging folder.
// Everything is then gathered and checked in staging, and only a complete set is moved to the
// install folder. This method does not clear staging on an error; the caller does so for a cancel,
// and other failures leave it for a later attempt.
std::expected<Descriptor, std::string> ModelDownload::run(const std::string& repo) {
    emit("preparing", {}, std::nullopt, std::nullopt, std::nullopt, /*mirror=*/false);
    auto names = list_files(repo, model_.gated);
    if (!names) {
        return std::unexpected(names.error());
    }
    if (cancelled()) {
        return download_cancelled();
    }
    auto entries = plan(repo, std::move(*names), bytes_);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    bool resumed = false;
    auto staging = prepare_staging(model_.id, resumed);
    if (!staging) {
        return std::unexpected(staging.error());
    }
    // The same label is used again for each file found whole, so a resumed run shows as recovering
    // until it reaches a file it must transfer.
    const std::string_view label = resumed ? "recovering" : "downloading";
    const std::size_t count = entries->size();
    // Index 0 says that no file has begun; file events count from 1.
    emit(label, bytes_, std::nullopt, 0, count, /*mirror=*/true);
    if (auto fetched = fetch_entries(repo, *staging, *entries, bytes_, label); !fetched) {
        return std::unexpected(fetched.error());
    }
    if (cancelled()) {
        return download_cancelled();
    }
    // The related folders must be in staging before the check and the move below, since they are
    // installed together with the main files in one step.
    if (model_.id == "pyannote-3-1") {
        for (const auto& related : kPyannoteRelatedRepos) {
            emit("downloading-related-assets", {}, std::string(related.repo), std::nullopt,
                 std::nullopt, /*mirror=*/false);
            if (auto fetched = fetch_related(related.repo, *staging / related.folder); !fetched) {
                return std::unexpected(fetched.error());
            }
        }
    }
    if (auto repaired = repair(*staging, *entries, repo); !repaired) {
        return std::unexpected(repaired.error());
    }
    if (cancelled()) {
        return download_cancelled();
    }
    // The last gate before the install: a listing that never had a required file, or a repair that
    // did not help, ends here with the names.
    if (const auto missing = catalog::missing_speech_analysis_model_files(model_.id, *staging);
        !missing.empty()) {
        return std::unexpected(incomplete_model_files_message(model_.label, missing));
    }
    auto install = catalog::resolve_speech_analysis_model_dir(model_.id);
    if (!install) {
        return std::unexpected(install.error());
    }
    // The message has three placeholders, for the two folders and the error.
    if (auto moved = models::install_staging_dir(
            *staging, *install, "Failed to move speech analysis model into place ({} -> {}): {}");
        !moved) {
        return std::unexpected(moved.error());
    }
    log::info(kLogTarget, "Downloaded speech analysis model '{}' from {} to {}", model_.id, repo,
              install->string());
    emit("installing-model", bytes_, std::nullopt, count, count, /*mirror=*/false);
    // Looked up and resolved after the move, because `model_` was read before the files were in
    // their place.
    auto refreshed = catalog::find_speech_analysis_model(model_.id);
    if (!refreshed) {
        return std::unexpected(fmt::format("Downloaded unknown model '{}'.", model_.id));
    }
    return catalog::resolve_speech_analysis_model_paths(std::move(*refreshed));
}

// Reports a step outside the transfer. The byte counts stay 0 in these events, so a reader must go
// by the phase and not take them as progress.
void emit_finished(const SpeechAnalysisDownloadContext& context, std::string_view model_id,
                   std::string_view phase, std::optional<std::string> file,
                   std::optional<std::string> error) {
    if (context.events == nullptr) {
        return;
    }
    emit_speech_analysis_download_progress(
        *context.events,
        {.model_id = model_id, .phase = phase, .file = std::move(file), .error = std::move(error)});
}

// Tells the dictation side about a model it shares; the payload is the bare id. A failed emit is
// ignored, so it cannot change the outcome of the download.
void announce_shared(const SpeechAnalysisDownloadContext& context, std::string_view event,
                     const std::string& model_id) {
    if (context.events != nullptr && context.stt_models.is_sidecar_model(model_id)) {
        (void)context.events->emit(event, nlohmann::json(model_id));
    }
}

// The installer's own error, or the step's join text when the task could not finish.
std::expected<void, std::string> run_runtime_step(const SpeechAnalysisDownloadContext& context,
                                                  const RuntimeStep& step) {
    // The task captures the installer by reference, so the context must stay alive until the task
    // has been joined. An empty installer counts as success.
    const RuntimeInstaller& installer = *step.installer;
    auto joined = tasks::run_blocking(context.runtime, [&installer, events = context.events] {
        return installer ? installer(events) : std::expected<void, std::string>();
    });
    if (!joined) {
        // The template is chosen at run time, so fmt cannot check it at compile time;
        // `fmt::runtime` states that.
        return std::unexpected(fmt::format(fmt::runtime(step.join_failure), joined.error()));
    }
    return *joined;
}

}  // namespace

// Each installer sets up one environment and reduces the result to success or error, since the
// download has no use for the interpreter path. The Gemma one ignores the event sink, so it
// publishes nothing through it.
SpeechAnalysisRuntimeInstallers default_speech_analysis_runtime_installers() {
    const auto interpreter_only = [](const std::expected<fs::path, std::string>& built) {
        return built ? std::expected<void, std::string>() : std::unexpected(built.error());
    };
    return {.gemma_audio =
                [interpreter_only](platform::EventSink*) {
                    return interpreter_only(stt::servers::ensure_gemma_audio_venv());
                },
            .speech_analysis =
                [interpreter_only](platform::EventSink* events) {
                    return interpreter_only(catalog::ensure_speech_analysis_venv(events));
                },
            .mlx_audio =
                [interpreter_only](platform::EventSink* events) {
                    return interpreter_only(tts::sidecar::ensure_mlx_audio_venv(events));
                }};
}

// With the label "X" and the names `a` and `b`, the text ends in "missing a, b."
std::string incomplete_model_files_message(std::string_view label,
                                           const std::vector<std::string>& names) {
    return fmt::format(
        "Downloaded {} but the required model files are still incomplete: missing {}.", label,
        fmt::join(names, ", "));
}

// Which characters are changed is decided by the shared URL encoder, not here.
std::string escape_spaces_in_repo_path(std::string_view path) {
    return models::encode_url_path(path);
}

// Returns the installed model's descriptor as JSON. Refusals before the id is claimed come back as
// an error only, without an event; failures after that also publish a "failed" event, and a cancel
// publishes "cancelled".
std::expected<ordered_json, std::string> run_speech_analysis_model_download(
    const SpeechAnalysisDownloadContext& context, const std::string& model_id) {
    const auto model = catalog::find_speech_analysis_model(model_id);
    if (!model) {
        return std::unexpected(fmt::format("Unknown speech analysis model '{}'.", model_id));
    }
    if (!model->downloadable ||
        model->source_kind != catalog::SpeechAnalysisSourceKind::HuggingFace) {
        return std::unexpected(
            fmt::format("{} is not a downloadable Hugging Face model.", model->label));
    }
    if (!model->repo_id) {
        return std::unexpected(fmt::format("{} has no Hugging Face repo id.", model->label));
    }
    // Claiming the id is also the test for a second download of the same model. From here on, no
    // return may come before `remove`, or the id would stay listed as running and refuse later
    // attempts.
    auto cancel = context.downloads.insert(model_id);
    if (!cancel) {
        return std::unexpected(fmt::format("{} is already downloading.", model->label));
    }
    auto fetched = ModelDownload(context, *model, *cancel).run(*model->repo_id);
    // Judged by the error text, not by the flag: a cancel raised after the last check in `run`
    // does not undo a finished install.
    const bool was_cancelled = !fetched && fetched.error() == models::kDownloadCancelled;
    // The staging folder goes before the id is free again, so a download of the same id
    // started right after keeps its own.
    if (was_cancelled) {
        (void)remove_partial_speech_analysis_download(model_id);
    }
    // The id is released before the runtime step, so the cancel flag covers the fetching and the
    // move but not the environment setup.
    context.downloads.remove(model_id);
    if (was_cancelled) {
        emit_finished(context, model_id, "cancelled", std::nullopt, std::nullopt);
        announce_shared(context, "model-download-cancelled", model_id);
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    // The staging folder stays, so the next attempt can continue from the files and partial files
    // in it.
    if (!fetched) {
        emit_finished(context, model_id, "failed", std::nullopt, fetched.error());
        return std::unexpected(fetched.error());
    }
    if (const auto step = runtime_step(context.installers, model_id)) {
        emit_finished(context, model_id, "installing-runtime", std::string(step->file),
                      std::nullopt);
        // The model files are already installed at this point and remain so when the setup fails;
        // only the runtime is missing.
        if (auto installed = run_runtime_step(context, *step); !installed) {
            emit_finished(context, model_id, "failed", "runtime setup", installed.error());
            return std::unexpected(installed.error());
        }
    }
    // Sent last, so "complete" means that both the files and any needed runtime are in place.
    emit_finished(context, model_id, "complete", "ready to use", std::nullopt);
    announce_shared(context, "model-download-complete", model_id);
    // Read once more after the runtime step; the descriptor from the download serves only if this
    // lookup finds nothing.
    auto refreshed = catalog::find_speech_analysis_model(model_id);
    return catalog::descriptor_json(
        refreshed ? catalog::resolve_speech_analysis_model_paths(std::move(*refreshed))
                  : std::move(*fetched));
}

}  // namespace wim_dax::commands::speech_analysis
