/*
 * Installs one speech pack by its id: the entry point searches the pack tables in a fixed order
 * and hands the match to the installer for that kind. The installers resolve the destination, lock
 * it and then bring the files in, mainly through a staging folder that replaces the installed copy
 * at the end. Some kinds try several sources in turn, from a local copy over a mirror archive to a
 * Hugging Face snapshot, while others have a single route. Packs that need a separate runtime
 * check or install it as part of the same call. Failures and cancellation come back as text.
 */
#include "tts/install/tts_pack_install.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/path_lock.h"
#include "models/pinned_hub_download.h"
#include "platform/log/log.h"
#include "tts/engine_checks.h"
#include "tts/install/hub_file_fetch.h"
#include "tts/install/staging_folder.h"
#include "tts/install/tts_hf_files.h"
#include "tts/install/tts_hf_snapshot.h"
#include "tts/packs/piper_pack.h"
#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/speech_runtime_install.h"
#include "tts/packs/tts_archive_download.h"
#include "tts/packs/tts_archives.h"
#include "tts/packs/voice_packs.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;

using Result = std::expected<void, std::string>;

constexpr std::string_view kLogTarget = "wim_dax::tts";
// Template for replace_install_dir, which gets it together with the label.
constexpr std::string_view kClearFailure = "Failed to clear existing {}: {}";

constexpr std::string_view kLfmId = "lfm2-5-audio-1-5b-q4-0";
constexpr std::string_view kLfmRepo = "Tavrolin/LiquidAI-LFM2.5-Audio-1.5B-GGUF";
constexpr std::string_view kVibeVoiceId = "vibevoice-realtime-0-5b";
constexpr std::string_view kVibeVoiceRepo = "Tavrolin/microsoft-VibeVoice-Realtime-0.5B";
// Compared with the model_id of an MLX model that was already found, not with the id given to
// install_tts_pack. The tokenizer repository below is a different one from the model's own.
constexpr std::string_view kKugelId = "kugel-audio-7b";
constexpr std::string_view kKugelRepo = "Qwen/Qwen2.5-7B";
constexpr std::string_view kKugelLabel = "KugelAudio tokenizer assets";

// Gives the same text as a cancelled snapshot, so a caller can recognise cancellation by one
// string whichever step noticed it.
Result cancelled() {
    return std::unexpected(std::string(models::kDownloadCancelled));
}

// Tests only that an entry exists at the path: it opens nothing, and a symbolic link counts even
// when its target is gone. Any error counts as no. Trouble with the content shows up later in the
// copy, where the callers move on to the mirror.
bool readable(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error)) && !error;
}

// On an error the iterator equals the end iterator, so a missing or unreadable folder counts as
// empty.
bool holds_anything(const fs::path& folder) {
    std::error_code error;
    return fs::directory_iterator(folder, error) != fs::directory_iterator();
}

// Fills a staging folder beside `destination` and puts it in place once `fill` and `finish`
// succeeded; on a failure the staging folder goes and the installed copy stays.
Result install_staged(const fs::path& destination, std::string_view label,
                      const std::function<Result(const fs::path&)>& fill,
                      const std::function<Result(const fs::path&)>& finish = {}) {
    const auto staging = staging_dir_for(destination);
    auto done = fill(staging);
    // An empty std::function tests false, so callers without a second step go straight to the
    // swap. After a failed fill, finish is skipped and never sees a half-filled folder.
    if (done && finish) {
        done = finish(staging);
    }
    if (done) {
        // The swap's result goes into the same variable, so a failed swap also reaches the
        // clean-up below.
        done = replace_install_dir(staging, destination, label, kClearFailure);
    }
    if (!done) {
        discard_staging_dir(staging);
    }
    return done;
}

// The finish step works on the unpacked files while they are still in staging, so an error there
// leaves the installed copy alone.
Result staged_archive(const InstallContext& context, std::string_view label,
                      const std::vector<TtsDownloadCandidate>& candidates,
                      const fs::path& destination, const models::CancelFlag& cancel,
                      const std::function<Result(const fs::path&)>& finish = {}) {
    return install_staged(
        destination, label,
        [&](const fs::path& staging) {
            return download_tts_archive(context.events, label, candidates, staging, cancel);
        },
        finish);
}

// Takes no cancel flag: a local copy that has begun runs to its end or fails.
Result staged_copy(const fs::path& source, const fs::path& destination, std::string_view label) {
    return install_staged(destination, label, [&](const fs::path& staging) {
        return install_bundled_runtime(source, staging, label);
    });
}

// Pinned files in a download folder that outlives a failed attempt, so the next one resumes.
Result install_hub_voice(const InstallContext& context, const SherpaPackDefinition& pack,
                         const fs::path& destination, std::string_view label,
                         const models::CancelFlag& cancel) {
    // For a destination "packs/anna" this is "packs/.download-anna". It can't be the staging
    // folder, which install_staged discards on failure, and its name depends only on the
    // destination, so the next attempt finds it again.
    const auto download =
        destination.parent_path() / (".download-" + destination.filename().string());
    // Turns the records of the pinned download into the event the snapshots send, with the pack id
    // in place of a repository id.
    auto progress = [&context, &pack](models::ArtifactDownloadProgress record) {
        // The pack is complete only once it is assembled and in place.
        if (record.phase != "complete") {
            // The stage is only a view of record.phase; the emitter copies it before the record
            // goes away.
            emit_tts_hf_snapshot_progress(context, pack.id,
                                          {.stage = record.phase,
                                           .file = std::move(record.file),
                                           .file_index = record.file_index,
                                           .file_count = record.file_count,
                                           .downloaded_bytes = record.downloaded_bytes,
                                           .total_bytes = record.total_bytes});
        }
    };
    // Two folders are at work: files are downloaded into the lasting one and installed into
    // staging. The pack is then assembled in staging, before the swap, so an assembly error can't
    // damage an installed voice. pack.hub must not be null here, which install_offline_pack
    // checks.
    return install_staged(
        destination, label,
        [&](const fs::path& staging) {
            return models::download_pinned_hub_files({.source = pack.hub,
                                                      .staging_dir = download,
                                                      .install_dir = staging,
                                                      .token = hub_token(context.secrets),
                                                      .cancel_flag = cancel,
                                                      .progress = progress});
        },
        [&](const fs::path& staging) { return assemble_piper_pack(pack, staging); });
}

Result install_archive_pack(const InstallContext& context, const SherpaPackDefinition& pack,
                            const fs::path& destination, std::string_view label,
                            const models::CancelFlag& cancel) {
    // The mirror's copy is taken only when it is the pinned archive itself.
    const auto digest = tts_pack_archive_digest(pack);
    // The mirror is listed ahead of the pack's own source. Both carry the same digest, so either
    // one must deliver the same archive.
    const std::vector<TtsDownloadCandidate> candidates{
        {tts_models_base_url(pack.archive_name), digest}, {pack.source_url(), digest}};
    return staged_archive(
        context, label, candidates, destination, cancel, [&](const fs::path& staging) -> Result {
            // An archive that unpacked nothing would otherwise list as an installed pack.
            const auto root = models::find_extracted_root_dir(staging);
            // The root is tested first because it may be absent, and only then may it be
            // dereferenced.
            if (!root || !holds_anything(*root)) {
                return std::unexpected(
                    fmt::format("Downloaded TTS pack '{}' could not be located", pack.id));
            }
            // The manifest goes into the root that was found, which need not be the staging folder
            // itself. Writing it before the swap means that a pack whose manifest failed is not
            // put in place.
            return write_tts_pack_manifest(pack, *root);
        });
}

// Runs the cheap refusals first, then lock, runtime, voice and a final lookup. An error in one
// step keeps the later ones from starting.
Result install_offline_pack(const InstallContext& context, const SherpaPackDefinition& pack,
                            const models::CancelFlag& cancel) {
    // Both reasons are worked out before the loop starts, and the first one present is reported.
    // The loop variable is a copy because the elements of a braced list are const; the text can be
    // moved out of the copy.
    for (auto reason : {tts_pack_download_refusal(pack), tts_pack_unavailable_reason(pack)}) {
        if (reason) {
            return std::unexpected(std::move(*reason));
        }
    }
    const auto destination = tts_packs_dir(pack.id);
    if (!destination) {
        return std::unexpected(destination.error());
    }
    // Held until the function returns, so it covers the runtime step, the download and the swap.
    // Two installs of the same pack would otherwise share one download folder.
    const models::PathLock lock(*destination);
    // A voice is of no use without the program that speaks it: the runtime comes first, so
    // nothing of the voice is fetched when the runtime cannot be had.
    if (auto runtime = ensure_sherpa_runtime(context.events, cancel, pack.id); !runtime) {
        return std::unexpected(std::move(runtime.error()));
    }
    const std::string label = fmt::format("TTS pack '{}'", pack.label);
    // A pack with hub files is assembled from them; one without a hub source comes as an archive.
    auto installed = pack.hub != nullptr
                         ? install_hub_voice(context, pack, *destination, label, cancel)
                         : install_archive_pack(context, pack, *destination, label, cancel);
    if (!installed) {
        return installed;
    }
    // Looks the pack up by id after the swap, so success means that it can be found, not just that
    // the files were moved.
    if (!installed_tts_pack_dirs(pack.id)) {
        return std::unexpected(
            fmt::format("Downloaded TTS pack '{}' could not be located", pack.id));
    }
    return {};
}

// The mirror failed with `error`: the Hub's copy of `repo` is the last source.
Result hub_fallback(const InstallContext& context, std::string_view label, std::string_view repo,
                    const fs::path& destination, std::string error,
                    const models::CancelFlag& cancel) {
    // An empty name means that there is no Hub copy, so the mirror's own error is the one the user
    // sees.
    if (repo.empty()) {
        return std::unexpected(std::move(error));
    }
    // A cancelled mirror download arrives here as an ordinary error. Without this check it would
    // be logged as a mirror failure and the Hub download would be set up next.
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    log::info(kLogTarget, "{}: prepackaged mirror failed ({}), falling back to Hugging Face ({})",
              label, error, repo);
    // The snapshot makes its own staging folder and puts the files below the destination in a
    // folder named after the repository: "org/voice" lands in "voice".
    return download_tts_hf_snapshot_subdir(
        context, {.repo_id = repo, .install_dir = destination, .label = label, .cancel = cancel});
}

// A local failure is only logged. The result the caller gets comes from the remote sources tried
// next.
void log_local_failure(std::string_view label, std::string_view error) {
    log::info(kLogTarget, "{}: local source failed ({}), trying remote download", label, error);
}

// Tries a packaged copy, then the mirror archive, then the Hub, and returns at the first success.
// Each attempt has its own staging, so a failed one doesn't leave its files in the destination.
Result install_qwen3_pack(const InstallContext& context, const Qwen3NativeModel& model,
                          const models::CancelFlag& cancel) {
    const auto destination = tts_packs_dir(model.id);
    if (!destination) {
        return std::unexpected(destination.error());
    }
    const models::PathLock lock(*destination);
    const std::string label = fmt::format("Qwen3 pack '{}'", model.label);
    // Asked once more with the lock held, because the local copy that may follow takes no cancel
    // flag.
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    const auto sources = resource_qwen3_pack_source(*context.settings, model.id);
    // Takes the first source that exists. If copying it fails, the other local sources are not
    // tried and the mirror is next.
    if (const auto source = std::ranges::find_if(sources, readable); source != sources.end()) {
        auto copied = staged_copy(*source, *destination, label);
        if (copied) {
            return copied;
        }
        log_local_failure(label, copied.error());
    }
    // The archive name is built from the model id, so an id "x" asks the mirror for "x.tar.gz".
    auto mirrored = staged_archive(
        context, label, {{tts_models_base_url(fmt::format("{}.tar.gz", model.id)), std::nullopt}},
        *destination, cancel);
    if (mirrored) {
        return mirrored;
    }
    // The mirror's error is moved along because the fallback either returns it or logs it.
    return hub_fallback(context, label, model.repository, *destination, std::move(mirrored.error()),
                        cancel);
}

// The four tokenizer files the KugelAudio model needs beside its snapshot.
Result install_kugel_tokenizer(const InstallContext& context, const fs::path& folder,
                               const models::CancelFlag& cancel) {
    static constexpr std::string_view kFiles[] = {"merges.txt", "tokenizer.json",
                                                  "tokenizer_config.json", "vocab.json"};
    constexpr std::size_t kCount = std::size(kFiles);
    std::error_code error;
    // The snapshot has normally created this folder already; create_directories reports no error
    // for one that exists.
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to create install dir for {}: {}", kKugelLabel, error.message()));
    }
    const http::Client client;
    for (std::size_t index = 0; index < kCount; ++index) {
        // Checked before each file, so a cancel between two files stops the loop without
        // announcing the next one. The flag also goes into the fetch itself.
        if (models::is_cancelled(cancel)) {
            return cancelled();
        }
        const auto name = kFiles[index];
        const auto destination = folder / name;
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            return std::unexpected(fmt::format("Failed to create directory for {}: {}",
                                               destination.string(), error.message()));
        }
        // Carries file steps but no byte counts. The index runs from 0 to 3 here and reaches 4 of
        // 4 in the closing event.
        emit_tts_hf_snapshot_progress(context, kKugelRepo,
                                      {.stage = "downloading",
                                       .file = std::string(name),
                                       .file_index = index,
                                       .file_count = kCount});
        // No report callback or byte counter is passed, so listeners get one event per file here,
        // unlike in a snapshot.
        auto fetched = fetch_hub_file({.client = &client,
                                       .repo_id = kKugelRepo,
                                       .remote_path = name,
                                       .destination = destination,
                                       .label = kKugelLabel,
                                       .token = hub_token(context.secrets),
                                       .cancel = cancel});
        if (!fetched) {
            return std::unexpected(std::move(fetched.error().message));
        }
    }
    // A second "complete" event: the model's snapshot has already sent one under its own
    // repository id, and this one carries the tokenizer's.
    emit_tts_hf_snapshot_progress(
        context, kKugelRepo, {.stage = "complete", .file_index = kCount, .file_count = kCount});
    return {};
}

// The folder comes from the settings, and one lock spans both the snapshot and the tokenizer files
// that may follow it.
Result install_mlx_model(const InstallContext& context, const MlxTtsModel& model,
                         const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    const auto folder = mlx_tts_model_dir(*context.settings, model);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    const models::PathLock lock(*folder);
    const std::string label = fmt::format("{} MLX model assets", model.label);
    // Uses the flat snapshot, so the files lie directly in the model folder and not in a subfolder
    // as with hub_fallback. The request only views the label, which must outlive the call.
    if (auto snapshot = download_tts_hf_snapshot(
            context,
            {.repo_id = model.repo_id, .install_dir = *folder, .label = label, .cancel = cancel});
        !snapshot) {
        return snapshot;
    }
    // Must come after the snapshot, which replaces the whole folder; tokenizer files put there
    // earlier would be lost. They are written straight into the installed folder, so an error here
    // comes back with the model itself already in place.
    if (model.model_id == kKugelId) {
        return install_kugel_tokenizer(context, *folder, cancel);
    }
    return {};
}

// Checks that the runtime can be had, installs the model, and installs the runtime last. The early
// check is cheap insurance against fetching a model that nothing could serve.
Result install_runtime_model(const InstallContext& context, const SidecarTtsModel& model,
                             const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    // The model is of no use without the runtime that serves it: when that cannot be had,
    // nothing of the model is fetched.
    if (auto missing = speech_runtime_unavailable_reason()) {
        return std::unexpected(std::move(*missing));
    }
    const auto store = tts_model_store_dir(*context.settings);
    if (!store) {
        return std::unexpected(store.error());
    }
    // The model folder lies below the store chosen in the settings, and the lock covers that one
    // model, not the whole store.
    const auto destination = *store / std::string(model.install_folder);
    const models::PathLock lock(destination);
    const std::string label = fmt::format("{} model assets", model.label);
    // Called on the spot so that each source can return as soon as it succeeds, while the runtime
    // step below still runs whichever source it was.
    auto installed = [&]() -> Result {
        if (const auto source = find_packaged_runtime_model_source(model)) {
            auto copied = staged_copy(*source, destination, label);
            if (copied) {
                return copied;
            }
            log_local_failure(label, copied.error());
        }
        auto mirrored = staged_archive(context, label,
                                       {{tts_models_base_url(model.archive_name), std::nullopt}},
                                       destination, cancel);
        if (mirrored) {
            return mirrored;
        }
        // A model without a repository id passes an empty name, which makes hub_fallback return
        // the mirror's error unchanged.
        return hub_fallback(context, label, model.repo_id.value_or(std::string_view()), destination,
                            std::move(mirrored.error()), cancel);
    }();
    if (!installed) {
        return installed;
    }
    // The model is of no use without the runtime that serves it.
    if (auto runtime = ensure_speech_runtime_installed(context.events); !runtime) {
        // The model is already in place here and stays there, though the call as a whole reports
        // the runtime's error.
        return std::unexpected(std::move(runtime.error()));
    }
    return {};
}

// Takes the folder as an unchecked result, so that the callers can pass the lookup straight in and
// each failure gets the caller's own wording.
Result install_file_set(const InstallContext& context, const core::PathResult& folder,
                        std::string_view resolve_failure, std::string_view repo,
                        const std::vector<HfFileEntry>& files, std::string_view label) {
    if (!folder) {
        // The template is a parameter and so can't be checked at compile time. It must be a valid
        // format string using no more than the one argument, or fmt throws.
        return std::unexpected(fmt::format(fmt::runtime(resolve_failure), folder.error()));
    }
    const models::PathLock lock(*folder);
    return install_tts_hf_files(context.secrets, repo, files, *folder, label);
}

Result install_lfm_audio(const InstallContext& context) {
    // The runner is a program: it is fetched only against a known digest.
    auto digest = lfm_runner_digest();
    // Comes before the list is built, so without a digest neither the model files nor the runner
    // are fetched.
    if (!digest) {
        return std::unexpected(
            std::string("No verified LFM2.5 Audio runner is configured for this system."));
    }
    std::vector<HfFileEntry> files;
    for (const auto* name :
         {"LFM2.5-Audio-1.5B-Q4_0.gguf", "mmproj-LFM2.5-Audio-1.5B-Q4_0.gguf",
          "vocoder-LFM2.5-Audio-1.5B-Q4_0.gguf", "tokenizer-LFM2.5-Audio-1.5B-Q4_0.gguf"}) {
        // These files keep their names: they lie at the top of the repository and of the install
        // folder alike.
        files.push_back({name, name, std::nullopt});
    }
    // The runner's place differs on the two sides: it is read from "runners/" in the repository
    // but stored directly in the install folder. The digest goes with this entry, and its move is
    // the last use.
    files.push_back(
        {"runners/" + std::string(kLfmRunnerZip), std::string(kLfmRunnerZip), std::move(digest)});
    return install_file_set(context, core::lfm_audio_gguf_store_dir(),
                            "Failed to resolve LFM Audio install dir: {}", kLfmRepo, files,
                            "LFM2.5 Audio GGUF assets");
}

// Has no digest to look up first, since the set holds only configuration and model data and no
// program.
Result install_vibevoice(const InstallContext& context) {
    std::vector<HfFileEntry> files;
    for (const auto* name : {"config.json", "model.safetensors", "preprocessor_config.json"}) {
        files.push_back({name, name, std::nullopt});
    }
    return install_file_set(context, core::vibevoice_store_dir(),
                            "Failed to resolve VibeVoice install dir: {}", kVibeVoiceRepo, files,
                            "VibeVoice assets");
}

}  // namespace

// Looks for a copy shipped with the application, under the archive name first and the model id
// second. No result is a normal outcome and sends the caller to the mirror.
std::optional<fs::path> find_packaged_runtime_model_source(const SidecarTtsModel& model) {
    std::vector<fs::path> resolved;
    for (const auto name : {model.archive_name, model.id}) {
        // A name that can't be resolved is skipped without an error, so the list may hold two
        // paths, one or none.
        if (auto path =
                core::resolve_resource_path(fmt::format("resources/tts-runtime-models/{}", name))) {
            resolved.push_back(std::move(*path));
        }
    }
    // The first candidate that exists wins, so the order of the names above carries through as far
    // as list_entries_of_dirs keeps it.
    for (const auto& candidate : list_entries_of_dirs(resolved)) {
        if (readable(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The first table that knows the id decides, so an id found in two tables would go to the earlier
// one. The tables are only read here; locking and disk work are left to the installers.
std::expected<void, std::string> install_tts_pack(const InstallContext& context,
                                                  std::string_view id,
                                                  const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return cancelled();
    }
    const auto& packs = sherpa_packs();
    // The projection compares the id member of each pack, and the iterator points into the table
    // itself, so no definition is copied.
    if (const auto pack = std::ranges::find(packs, id, &SherpaPackDefinition::id);
        pack != packs.end()) {
        return install_offline_pack(context, *pack, cancel);
    }
    const auto& qwen3 = qwen3_native_models();
    if (const auto model = std::ranges::find(qwen3, id, &Qwen3NativeModel::id);
        model != qwen3.end()) {
        return install_qwen3_pack(context, *model, cancel);
    }
    if (const auto* model = find_mlx_tts_model(id)) {
        return install_mlx_model(context, *model, cancel);
    }
    if (const auto* model = find_sidecar_tts_model(id)) {
        return install_runtime_model(context, *model, cancel);
    }
    if (id == kLfmId || id == kVibeVoiceId) {
        // The last point at which a cancel counts for these two packs, as neither installer takes
        // the flag.
        if (models::is_cancelled(cancel)) {
            return cancelled();
        }
        // Once a file set has started it is not cancelled.
        return id == kLfmId ? install_lfm_audio(context) : install_vibevoice(context);
    }
    // Reached only when no table and neither fixed id matched; nothing has been locked or written
    // by then.
    return std::unexpected(fmt::format("Unknown TTS pack '{}'", id));
}

}  // namespace wim_dax::tts::install
