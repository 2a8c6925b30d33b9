/*
 * Finds and checks the Demucs runtime and model, and runs the runtime to extract the vocals of one
 * file. The runtime counts as present only if both its files match the pinned digests, which are
 * read afresh on each lookup, so no state is kept between calls. A separation makes these checks
 * first, then works in a temporary folder of its own, copies the stem to the destination and
 * removes the folder. The same checks serve the installer, so both agree on what is installed.
 */
#include "file_transcription/demucs_separation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <span>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/file_digest.h"
#include "platform/posix/private_file.h"
#include "platform/posix/private_temp.h"
#include "platform/process/program_run.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {

using process::ProgramRun;
using process::run_to_end;
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDigestReadSize = 1024 * 1024;

std::string digest_setting(const char* variable, std::string_view built_in) {
    // A variable that is set wins even when it is blank. Such a value then fails the test for 64
    // digits, which leaves no pinned digests instead of falling back to the built-in ones.
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string(built_in);
}

bool is_hex_digest(std::string_view text) {
    // Takes upper and lower case alike. The unsigned char parameter matters: isxdigit is undefined
    // for the negative values a plain char may hold.
    return text.size() == 64 &&
           std::ranges::all_of(text, [](unsigned char c) { return std::isxdigit(c) != 0; });
}

fs::path resolved(const fs::path& path) {
    const auto found = core::resolve_model_path(path);
    // When the lookup finds nothing, the path is used as written, so callers get a path that may
    // not exist and must test it themselves.
    return found ? found->first : path;
}

std::optional<fs::path> demucs_runtime_dir() {
    const auto folder = demucs_runtime_install_dir();
    if (!folder) {
        return std::nullopt;
    }
    return resolved(*folder);
}

// An unreadable file counts as no match here, so a status lookup just says "not installed".
// Callers that need the reason use file_sha256_matches directly.
bool matches(const fs::path& path, const std::string& digest) {
    const auto matched = file_sha256_matches(path, digest);
    return matched && *matched;
}

bool non_empty_regular_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The input's stem as the runtime names its folder.
std::string runtime_stem(const std::string& input) {
    // This must give the same name as the runtime does, or the finished stem will not be found.
    // Only the last extension goes: "song.final.mp3" gives "song.final". A leading dot is no
    // extension, so ".take" stays whole. An empty name, ".." or a name that is not valid UTF-8
    // gives "audio".
    const std::string name = fs::path(input).filename().string();
    std::string stem;
    if (!name.empty() && name != "..") {
        const auto dot = name.rfind('.');
        stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    return stem.empty() || !text::is_valid_utf8(stem) ? std::string("audio") : stem;
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

}  // namespace

std::optional<DemucsDigests> demucs_pinned_digests() {
    DemucsDigests digests{
        .runtime = digest_setting("WIM_DAX_DEMUCS_RUNTIME_SHA256", WIM_DAX_DEMUCS_RUNTIME_SHA256),
        .metallib =
            digest_setting("WIM_DAX_DEMUCS_METALLIB_SHA256", WIM_DAX_DEMUCS_METALLIB_SHA256)};
    if (!is_hex_digest(digests.runtime) || !is_hex_digest(digests.metallib)) {
        return std::nullopt;
    }
    return digests;
}

std::expected<fs::path, std::string> demucs_runtime_install_dir() {
    auto folder = core::audio_cleanup_models_dir();
    if (!folder) {
        return std::unexpected(std::move(folder.error()));
    }
    return *folder / "runtime";
}

std::optional<fs::path> demucs_runtime_binary() {
    const auto digests = demucs_pinned_digests();
    const auto folder = demucs_runtime_dir();
    if (!digests || !folder) {
        return std::nullopt;
    }
    const fs::path binary = *folder / kDemucsBinaryName;
    if (!matches(binary, digests->runtime) ||
        !matches(*folder / kDemucsMetallibName, digests->metallib)) {
        return std::nullopt;
    }
    struct stat info {};
    // A matching digest says nothing about the mode, so that is tested apart. One execute bit of
    // owner, group or others is enough: 0644 & 0111 is 0 and is refused, while 0755 passes.
    if (::stat(binary.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 0111) == 0) {
        return std::nullopt;
    }
    return binary;
}

std::optional<fs::path> demucs_model_dir() {
    const auto folder = core::audio_cleanup_models_dir();
    if (!folder) {
        return std::nullopt;
    }
    return resolved(*folder / "MLX" / "mlx-community" / "demucs-mlx-fp16");
}

bool demucs_model_files_present(const fs::path& model_dir) {
    return non_empty_regular_file(model_dir / "htdemucs.safetensors") &&
           non_empty_regular_file(model_dir / "htdemucs_config.json");
}

std::expected<bool, std::string> file_sha256_matches(const fs::path& path,
                                                     std::string_view expected) {
    const auto digest = models::sha256_file_hex(path, kDigestReadSize);
    if (!digest) {
        std::error_code error;
        // Only a file that is really absent gives false. A dangling link also fails to open, but
        // its own entry exists, so it is reported as an error, as is a file the user may not read.
        if (digest.error().opening && !fs::exists(fs::symlink_status(path, error))) {
            return false;
        }
        const char* text =
            digest.error().opening ? "Failed to open {}: {}" : "Failed to read {}: {}";
        return std::unexpected(
            fmt::format(fmt::runtime(text), path.string(), digest.error().message));
    }
    return models::digests_match(expected, *digest);
}

std::string vocals_stem_save_error(const std::string& error) {
    return fmt::format("Failed to save the isolated vocals stem: {}", error);
}

std::expected<void, std::string> separate_vocals_with_demucs(const file_access::FileSource& input,
                                                             const fs::path& destination) {
    const auto binary = demucs_runtime_binary();
    if (!binary) {
        return std::unexpected(std::string(
            "Demucs runtime is not installed. Install it from Model Hub → Audio Cleanup."));
    }
    const auto model_dir = demucs_model_dir();
    if (!model_dir || !demucs_model_files_present(*model_dir)) {
        return std::unexpected(std::string(
            "Demucs model is not installed. Download it from Model Hub → Audio Cleanup."));
    }
    // The random part of the name keeps runs at the same time apart. Once the folder exists, each
    // return below has to remove it first.
    const fs::path work =
        posix::private_temp_dir() / fmt::format("wim-dax-demucs-{}", random::uuid_v4());
    if (auto made = posix::make_new_private_dir(work); !made) {
        return std::unexpected(fmt::format("Failed to create Demucs temp dir: {}", made.error()));
    }
    // A checked input is handed on as its descriptor, which the runtime inherits.
    const std::string given = input.read_path();
    // A negative descriptor means there is none to pass on, and the span is then cut to length 0.
    // Otherwise it holds that one descriptor, which must stay open until the child has ended.
    const int opened[] = {input.fd()};
    const auto run =
        run_to_end({binary->string(), given, "-n", "htdemucs", "--model-dir", model_dir->string(),
                    "--two-stems", "vocals", "-o", work.string(), "--float32"},
                   {}, nullptr, std::span(opened).first(input.fd() < 0 ? 0 : 1));
    if (!run) {
        remove_quietly(work);
        return std::unexpected(fmt::format("Failed to run Demucs: {}", run.error()));
    }
    // A run ended by a signal has no exit code, and an empty optional differs from 0, so it fails
    // here too.
    if (run->exit_code != 0) {
        remove_quietly(work);
        return std::unexpected(
            fmt::format("Demucs separation failed: {}",
                        text::trim_ascii(text::utf8_lossy(run->standard_error))));
    }
    // The folder is named after the path the runtime was given, so the stem is derived from that
    // same string and not from another name of the input.
    const fs::path stem = work / runtime_stem(given) / "vocals.wav";
    if (std::error_code error; !fs::is_regular_file(stem, error)) {
        remove_quietly(work);
        return std::unexpected(std::string("Demucs produced no vocals stem."));
    }
    // The copy must be finished before the work folder goes, as the stem lies inside it. The
    // result is looked at only afterwards, so a failed copy leaves no folder behind either.
    auto copied = posix::copy_to_new_private_file(stem, destination);
    remove_quietly(work);
    if (!copied) {
        return std::unexpected(vocals_stem_save_error(copied.error()));
    }
    return {};
}

}  // namespace wim_dax::file_transcription
