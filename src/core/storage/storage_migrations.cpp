/*
 * Brings model files from older folders into the present layout. The asset functions resolve
 * target folders, look for an old place and treat its absence as success; the first failure ends
 * the run and is returned as text, with what was already transferred left in place.
 * migrate_legacy_path() does the copying for most of them and leaves the source alone, whereas
 * migrate_legacy_stt_assets() moves entries by renaming. An entry that already exists at a target
 * is not overwritten.
 */
#include "core/storage/storage_migrations.h"

#include <array>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"

namespace wim_dax::core {
namespace {

constexpr std::string_view kLogTarget = "storage_paths";

// The entry and what it leads to must both exist, so a dangling link counts as absent. So does a
// path whose status cannot be read, because errors are not reported here.
bool exists_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) &&
           std::filesystem::exists(std::filesystem::status(path, error));
}

// Resolves a folder of the layout with its own failure text.
std::expected<std::filesystem::path, std::string> resolve(const PathResult& path,
                                                          const char* failure) {
    if (!path) {
        // The text is chosen at run time, which rules out fmt's compile-time check: each caller
        // must pass a valid format with one placeholder for the error.
        return std::unexpected(fmt::format(fmt::runtime(failure), path.error()));
    }
    return *path;
}

// Names directly under the old models folder that migrate_legacy_stt_assets() must leave there. It
// takes any other visible name for a speech-to-text asset and moves it, so a new folder at that
// level has to be listed here too.
constexpr std::array<std::string_view, 17> kReservedModelFolders = {
    "stt",
    "speech",  // the built-in recogniser's Whisper model
    "tts",
    "llm",
    "ocr",
    "store",
    "packs",
    "runtime",
    "lfm2-tool",
    "qwen3-cache",
    "personaplex",
    "ocr-runtime",
    "audio-cleanup",
    "reader-runtime",
    "creative-audio",
    "denoise-runtime",
    "speech-analysis",
};

// Hidden entries are kept in place as well. Listed names must match exactly: "llm" is reserved,
// "llm-old" is not.
bool is_reserved(const std::string& name) {
    if (name.starts_with('.')) {
        return true;
    }
    for (const auto reserved : kReservedModelFolders) {
        if (name == reserved) {
            return true;
        }
    }
    return false;
}

// Each file of `names` from `source_folder` to the same name in `target_folder`.
std::expected<void, std::string> copy_named(const std::filesystem::path& source_folder,
                                            const std::filesystem::path& target_folder,
                                            std::initializer_list<std::string> names,
                                            std::string_view label) {
    // A name missing from the source folder is no failure, since migrate_legacy_path() returns
    // success for an absent source. The files before a failing one stay copied.
    for (const auto& name : names) {
        if (auto copied = migrate_legacy_path(source_folder / name, target_folder / name, label);
            !copied) {
            return copied;
        }
    }
    return {};
}

}  // namespace

std::expected<void, std::string> migrate_legacy_path(const std::filesystem::path& source,
                                                     const std::filesystem::path& target,
                                                     std::string_view label) {
    std::error_code error;
    // Follows links, so a link to a file is copied as the file's contents. A source that is absent
    // or cannot be examined counts as nothing to migrate.
    const auto source_status = std::filesystem::status(source, error);
    if (error || !std::filesystem::exists(source_status)) {
        return {};
    }
    // Does not follow links, so even a dangling link occupies the target. An existing folder ends
    // the call here too: its contents are not merged with the source's.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
        return {};
    }
    if (std::filesystem::is_regular_file(source_status)) {
        // A bare file name has no parent folder to create.
        if (target.has_parent_path()) {
            if (auto created = ensure_dir(target.parent_path()); !created) {
                return created;
            }
        }
        std::filesystem::copy_file(source, target, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to migrate {} from '{}' to '{}': {}", label,
                                               source.string(), target.string(), error.message()));
        }
        log::info(kLogTarget, "Migrated {} from '{}' to '{}'", label, source.string(),
                  target.string());
        return {};
    }
    // From here the source is treated as a folder. The target is created even when the source
    // turns out to be empty.
    if (auto created = ensure_dir(target); !created) {
        return created;
    }
    std::filesystem::directory_iterator entries(source, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to read '{}': {}", source.string(), error.message()));
    }
    for (auto entry = entries; entry != std::filesystem::directory_iterator();
         entry.increment(error)) {
        if (error) {
            return std::unexpected(
                fmt::format("Failed to read directory entry: {}", error.message()));
        }
        const auto name = entry->path().filename();
        // Subfolders recurse through the same function, so the whole tree is copied with one log
        // entry for each file and folder.
        if (auto copied = migrate_legacy_path(source / name, target / name, label); !copied) {
            return copied;
        }
    }
    // A failing increment() turns the iterator into the end iterator, so the loop stops as if the
    // folder were finished. This check is what tells a read failure from a normal end.
    if (error) {
        return std::unexpected(fmt::format("Failed to read directory entry: {}", error.message()));
    }
    log::info(kLogTarget, "Migrated {} from '{}' to '{}'", label, source.string(), target.string());
    return {};
}

std::expected<void, std::string> migrate_legacy_stt_assets() {
    const auto data = resolve(app_data_dir(), "Failed to resolve app data dir: {}");
    if (!data) {
        return std::unexpected(data.error());
    }
    const auto legacy = *data / "models";
    const auto stt = resolve(stt_models_dir(), "Failed to resolve STT model dir: {}");
    if (!stt) {
        return std::unexpected(stt.error());
    }
    // Done before looking for old assets, so the folder exists after a successful call even when
    // there was nothing to move.
    if (auto created = ensure_dir(*stt); !created) {
        return created;
    }
    if (!exists_at(legacy)) {
        return {};
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(legacy, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to read legacy model dir '{}': {}",
                                           legacy.string(), error.message()));
    }
    for (auto entry = entries; entry != std::filesystem::directory_iterator();
         entry.increment(error)) {
        if (error) {
            return std::unexpected(
                fmt::format("Failed to read directory entry: {}", error.message()));
        }
        const std::string name = entry->path().filename().string();
        // Without this test the loop would carry the folders of the present layout into the
        // speech-to-text folder.
        if (is_reserved(name)) {
            continue;
        }
        const auto target = *stt / entry->path().filename();
        // An asset of the same name is already there, so the old one stays where it is and the
        // loop goes on.
        if (std::filesystem::exists(std::filesystem::symlink_status(target, error))) {
            continue;
        }
        // Moves a file or a whole folder without copying its bytes. This needs both places on the
        // same file system; across two of them the rename fails and ends the migration.
        std::filesystem::rename(entry->path(), target, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to move legacy STT asset '{}' to '{}': {}",
                                               entry->path().string(), target.string(),
                                               error.message()));
        }
        log::info(kLogTarget, "Moved legacy STT asset '{}' to '{}'", entry->path().string(),
                  target.string());
    }
    if (error) {
        return std::unexpected(fmt::format("Failed to read directory entry: {}", error.message()));
    }
    return {};
}

std::expected<void, std::string> migrate_legacy_llm_assets() {
    const auto llm = resolve(llm_models_dir(), "Failed to resolve LLM model dir: {}");
    const auto qwen = resolve(qwen3_cache_dir(), "Failed to resolve Qwen cache dir: {}");
    const auto personaplex = resolve(personaplex_dir(), "Failed to resolve PersonaPlex dir: {}");
    const auto helper =
        resolve(personaplex_helper_path(), "Failed to resolve PersonaPlex helper path: {}");
    // All four places are checked before anything is created, so a path that cannot be resolved
    // leaves the disk unchanged. The helper path is resolved for this check alone.
    for (const auto* resolved : {&llm, &qwen, &personaplex, &helper}) {
        if (!*resolved) {
            return std::unexpected(resolved->error());
        }
    }
    // These folders are created whether or not an old cache exists.
    for (const auto* folder : {&*llm, &*qwen, &*personaplex}) {
        if (auto created = ensure_dir(*folder); !created) {
            return created;
        }
    }
    const auto legacy_root = legacy_models_root();
    if (!legacy_root) {
        return {};
    }
    const auto legacy_cache = *legacy_root / "qwen3-cache";
    if (!exists_at(legacy_cache)) {
        return {};
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(legacy_cache, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to read legacy Qwen cache '{}': {}",
                                           legacy_cache.string(), error.message()));
    }
    for (auto entry = entries; entry != std::filesystem::directory_iterator();
         entry.increment(error)) {
        if (error) {
            break;
        }
        // Copied entry by entry, because the cache folder was created above: handing over the
        // whole folder would stop at the existing target and copy nothing. This way entries
        // missing from the new cache are added and present ones are kept.
        if (auto copied = migrate_legacy_path(entry->path(), *qwen / entry->path().filename(),
                                              "legacy Qwen cache");
            !copied) {
            return copied;
        }
    }
    if (error) {
        return std::unexpected(
            fmt::format("Failed to read legacy Qwen cache entry: {}", error.message()));
    }
    return {};
}

std::expected<void, std::string> migrate_legacy_home_models() {
    const auto legacy_root = legacy_models_root();
    if (!legacy_root || !exists_at(*legacy_root)) {
        return {};
    }
    // Each target is resolved just before its own step, so a failure further down leaves the
    // earlier copies in place.
    const auto lfm =
        resolve(lfm_audio_gguf_store_dir(), "Failed to resolve LFM Audio GGUF dir: {}");
    if (!lfm) {
        return std::unexpected(lfm.error());
    }
    if (const auto source = *legacy_root / "LiquidAI_LFM2.5-Audio-1.5B-GGUF"; exists_at(source)) {
        if (auto created = ensure_dir(*lfm); !created) {
            return created;
        }
        // Forms part of all four names below, the first becoming "LFM2.5-Audio-1.5B-Q4_0.gguf".
        // Changing it selects another set of files.
        const std::string quant = "Q4_0";
        if (auto copied = copy_named(source, *lfm,
                                     {"LFM2.5-Audio-1.5B-" + quant + ".gguf",
                                      "mmproj-LFM2.5-Audio-1.5B-" + quant + ".gguf",
                                      "vocoder-LFM2.5-Audio-1.5B-" + quant + ".gguf",
                                      "tokenizer-LFM2.5-Audio-1.5B-" + quant + ".gguf"},
                                     "LFM2.5-Audio GGUF");
            !copied) {
            return copied;
        }
        // The archive leaves its "runners" subfolder and lands directly in the store folder.
        if (auto copied = migrate_legacy_path(
                source / "runners" / "llama-liquid-audio-macos-arm64.zip",
                *lfm / "llama-liquid-audio-macos-arm64.zip", "LFM2.5-Audio runner zip");
            !copied) {
            return copied;
        }
    }
    const auto vibevoice = resolve(vibevoice_store_dir(), "Failed to resolve VibeVoice dir: {}");
    if (!vibevoice) {
        return std::unexpected(vibevoice.error());
    }
    // Independent of the step before: either source may be absent without affecting the other.
    if (const auto source = *legacy_root / "microsoft_VibeVoice-Realtime-0.5B"; exists_at(source)) {
        if (auto created = ensure_dir(*vibevoice); !created) {
            return created;
        }
        if (auto copied =
                copy_named(source, *vibevoice,
                           {"config.json", "model.safetensors", "preprocessor_config.json"},
                           "VibeVoice asset");
            !copied) {
            return copied;
        }
    }
    const auto llm = resolve(llm_models_dir(), "Failed to resolve LFM2-Tool staging dir: {}");
    if (!llm) {
        return std::unexpected(llm.error());
    }
    // The staging folder is created only if the old folder exists, unlike the folders in
    // migrate_legacy_llm_assets().
    if (const auto source = *legacy_root / "LiquidAI_LFM2-1.2B-Tool-GGUF"; exists_at(source)) {
        const auto staging = *llm / "lfm2-tool";
        if (auto created = ensure_dir(staging); !created) {
            return created;
        }
        return copy_named(source, staging, {"LFM2-1.2B-Tool-Q4_K_M.gguf"}, "LFM2-Tool GGUF");
    }
    return {};
}

std::expected<void, std::string> migrate_stable_audio3_runtime() {
    const auto creative =
        resolve(creative_audio_models_dir(), "Failed to resolve creative audio dir: {}");
    if (!creative) {
        return std::unexpected(creative.error());
    }
    const auto runtime =
        resolve(stable_audio3_runtime_dir(), "Failed to resolve Stable Audio 3 runtime dir: {}");
    if (!runtime) {
        return std::unexpected(runtime.error());
    }
    const auto source = *creative / "stable-audio-3-mlx";
    // An existing runtime is left entirely alone, so files from the old folder are never mixed
    // into it.
    if (!exists_at(source) || exists_at(*runtime)) {
        return {};
    }
    // Copies the tree and keeps the original, so the runtime takes up space in both places
    // afterwards.
    return migrate_legacy_path(source, *runtime, "Stable Audio 3 creative-audio runtime");
}

}  // namespace wim_dax::core
