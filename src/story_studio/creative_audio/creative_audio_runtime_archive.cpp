/*
 * Installs the Stable Audio 3 runtime from an archive on Hugging Face. The published checksum is
 * fetched first and compared with the digest in the request; after that the archive is downloaded,
 * unpacked into a staging folder, cleared of litter, flattened and swapped in for the live
 * runtime. Until the swap, work stays in the downloads folder and in hidden siblings of the
 * runtime folder, so an earlier failure leaves the installed runtime as it was. Errors come back
 * as text, progress goes out as events.
 */
#include "story_studio/creative_audio/creative_audio_runtime_archive.h"

#include <algorithm>
#include <cctype>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/artifact_download.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"
#include "story_studio/creative_audio/creative_audio_downloads_registry.h"

namespace wim_dax::story_studio::creative_audio {
namespace {

namespace fs = std::filesystem;
using Result = std::expected<void, std::string>;

// `format` is not a compile-time constant, so fmt checks it at run time; it should hold one {} for
// `detail`, as a second one would throw.
Result fail(std::string_view format, const std::string& detail) {
    return std::unexpected(fmt::format(fmt::runtime(format), detail));
}

// The address follows the main branch, whose content can change. What fixes the content is the
// digest comparison, not the URL.
std::string hub_url(std::string_view repo_id, std::string_view file) {
    return fmt::format("{}/{}/resolve/main/{}", models::hugging_face_base_url(), repo_id, file);
}

std::expected<std::string, std::string> fetch_checksum(
    const CreativeAudioRuntimeArchiveRequest& request) {
    const http::Client client({.total_timeout = std::chrono::seconds(1800)});
    http::Request get{.url = hub_url(request.repo_id, request.checksum_name)};
    // A token of nothing but whitespace counts as no token, and the request then goes out without
    // an Authorization header.
    if (request.token && request.token->find_first_not_of(" \t\r\n") != std::string::npos) {
        get.headers.push_back(
            {.name = "Authorization", .value = "Bearer " + *request.token, .sensitive = true});
    }
    auto response = client.send(std::move(get));
    if (!response) {
        return std::unexpected(fmt::format("Failed to download {} checksum: {}",
                                           request.archive_name, response.error().message));
    }
    if (response->status() < 200 || response->status() > 299) {
        return std::unexpected(
            fmt::format("Failed to download {} checksum from Hugging Face: HTTP {}",
                        request.archive_name, response->status()));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(fmt::format("Failed to read {} checksum: {}", request.archive_name,
                                           body.error().message));
    }
    return parse_runtime_checksum(request.archive_name, *body);
}

// The name of a sibling folder, "{prefix}{name}", with a stand-in for a name that is not text.
fs::path sibling(const fs::path& folder, std::string_view prefix) {
    auto name = folder.filename().string();
    if (name.empty()) {
        name = "creative-audio-runtime";
    }
    // Sharing the parent folder normally keeps both names on one file system, which the later
    // renames need: a rename cannot cross file systems.
    return folder.parent_path() / (std::string(prefix) + name);
}

// One matching part anywhere in the path is enough: "lib/._a.py" and "__MACOSX/lib/a.py" are both
// litter. The path must be relative to the staging folder, so that the folders above it are not
// judged.
bool is_litter(const fs::path& relative) {
    return std::ranges::any_of(relative, [](const fs::path& part) {
        const auto text = part.string();
        return text == "__MACOSX" || text.starts_with("._");
    });
}

// Unpacking writes every entry; the resource-fork litter of another system is removed after.
Result remove_litter(const fs::path& staging) {
    // Paths are collected first and deleted afterwards, because removing entries during a
    // recursive walk could disturb the iterator.
    std::vector<fs::path> litter;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(staging, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (is_litter(fs::relative(it->path(), staging))) {
            litter.push_back(it->path());
            // A litter folder is later removed whole, so there is no need to walk into it.
            it.disable_recursion_pending();
        }
    }
    for (const auto& path : litter) {
        fs::remove_all(path, error);
    }
    return error ? fail("Failed to extract runtime archive: {}", error.message()) : Result();
}

// Lifts the content out of a single wrapping folder: staging/rt/bin becomes staging/bin. With a
// visible file at the top, or with no folder or several, the layout is left alone.
Result flatten(const fs::path& staging) {
    std::error_code error;
    fs::directory_iterator it(staging, error);
    if (error) {
        return fail("Failed to inspect runtime dir: {}", error.message());
    }
    std::vector<fs::path> folders;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return fail("Failed to inspect runtime entry: {}", error.message());
        }
        // Hidden entries do not count, so a dot file beside the one folder does not prevent
        // flattening. It is deleted together with the old staging folder below.
        if (it->path().filename().string().starts_with('.')) {
            continue;
        }
        const bool folder = it->is_directory(error);
        if (error) {
            return fail("Failed to inspect runtime entry type: {}", error.message());
        }
        if (!folder) {
            return {};
        }
        folders.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which stops the loop before the
    // test inside it runs; the error is caught here.
    if (error) {
        return fail("Failed to inspect runtime entry: {}", error.message());
    }
    if (folders.size() != 1) {
        return {};
    }
    // A folder cannot be renamed onto the parent that contains it. The inner folder therefore
    // moves out to a sibling, the emptied staging folder is deleted, and the sibling takes over
    // its name.
    const auto flattening = sibling(staging, ".flattening-");
    fs::remove_all(flattening, error);
    if (error) {
        return fail("Failed to clear runtime flattening dir: {}", error.message());
    }
    fs::rename(folders.front(), flattening, error);
    if (error) {
        return fail("Failed to stage flattened runtime dir: {}", error.message());
    }
    fs::remove_all(staging, error);
    if (error) {
        return fail("Failed to clear nested runtime dir: {}", error.message());
    }
    fs::rename(flattening, staging, error);
    return error ? fail("Failed to flatten runtime dir: {}", error.message()) : Result();
}

models::ProgressCallback forward_runtime_progress(platform::EventSink& events,
                                                  std::string model_id) {
    return [&events, model_id = std::move(model_id)](models::ArtifactDownloadProgress record) {
        // Percentage and error are taken out first, since the record is moved away by the next
        // call.
        const double percentage = record.percentage;
        const auto error = record.error;
        models::emit_artifact_download_progress(events, std::move(record));
        emit_creative_audio_download_progress(events, model_id, "downloading-runtime", percentage,
                                              error);
    };
}

}  // namespace

// Takes the first whitespace-separated word, which suits the usual "digest  filename" layout, and
// ignores the rest. An empty or blank body leaves an empty digest and ends in the error.
std::expected<std::string, std::string> parse_runtime_checksum(std::string_view archive_name,
                                                               std::string_view body) {
    const auto start = body.find_first_not_of(" \t\r\n\v\f");
    std::string digest;
    if (start != std::string_view::npos) {
        const auto word = body.substr(start);
        digest = std::string(word.substr(0, word.find_first_of(" \t\r\n\v\f")));
    }
    // Lower-casing comes before the check, so upper-case hex is accepted and the result can be
    // compared as plain text with a lower-case digest.
    std::ranges::transform(digest, digest.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // SHA-256 has 32 bytes, written as 64 hex digits; 63 digits or one "g" among them is refused.
    const bool valid = digest.size() == 64 && std::ranges::all_of(digest, [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                       });
    if (!valid) {
        return std::unexpected(
            fmt::format("{} checksum file did not contain a valid SHA-256 digest.", archive_name));
    }
    return digest;
}

std::expected<void, std::string> install_creative_audio_runtime_archive(
    platform::EventSink& events, const CreativeAudioRuntimeArchiveRequest& request) {
    // Fetching the small checksum file first means that a mismatch with this build ends the
    // installation before the large download.
    const auto digest = fetch_checksum(request);
    if (!digest) {
        return std::unexpected(digest.error());
    }
    // The runtime is code the app runs: only the archive this build trusts is installed.
    if (*digest != request.verified_sha256) {
        return std::unexpected(std::string(
            "Stable Audio 3 runtime checksum does not match the verified digest of this build."));
    }
    const auto downloads = core::creative_audio_downloads_dir();
    if (!downloads) {
        return fail("Failed to resolve creative audio downloads dir: {}", downloads.error());
    }
    std::error_code error;
    fs::create_directories(*downloads, error);
    if (error) {
        return fail("Failed to create creative audio download dir: {}", error.message());
    }
    const auto archive = *downloads / request.archive_name;
    // Clears an archive left by an earlier attempt that failed after its download, since the steps
    // below return without deleting it.
    if (fs::exists(archive, error)) {
        fs::remove(archive, error);
        if (error) {
            return fail("Failed to clear previous creative audio runtime archive: {}",
                        error.message());
        }
    }
    // The verified digest goes along as the expected one, so the downloader has a value to hold
    // the archive itself against; the comparison above covered just the published text.
    auto downloaded = models::download_artifact({
        .domain = "creative_audio_runtime",
        .artifact_id = request.archive_name,
        .url = hub_url(request.repo_id, request.archive_name),
        .partial_path = *downloads / (request.archive_name + ".partial"),
        .destination = archive,
        .expected_size = std::nullopt,
        .expected_sha256 = request.verified_sha256,
        .token = request.token,
        .cancel_flag = request.cancel,
        .progress = forward_runtime_progress(events, request.model_id),
    });
    if (!downloaded) {
        return std::unexpected(downloaded.error());
    }
    emit_creative_audio_download_progress(events, request.model_id, "installing-runtime");
    // Extraction, flattening and replacement run in this order on the same staging folder: the
    // swap must see the final layout, because the folder becomes the runtime as it stands.
    const auto staging = sibling(request.runtime_dir, ".staging-");
    if (auto extracted = extract_creative_audio_runtime_archive(archive, staging); !extracted) {
        return extracted;
    }
    if (auto flattened = flatten(staging); !flattened) {
        return flattened;
    }
    if (auto replaced = replace_creative_audio_runtime(staging, request.runtime_dir); !replaced) {
        return replaced;
    }
    // The runtime is already in place, so a failure to delete the archive is ignored; the next
    // installation clears it.
    fs::remove(archive, error);
    return {};
}

// The old runtime stays until the new one is in place: it is moved aside, the staging folder
// moved in, and only then deleted; a failed move puts it back.
std::expected<void, std::string> replace_creative_audio_runtime(const fs::path& staging,
                                                                const fs::path& runtime) {
    std::error_code error;
    // A rename does not create missing folders, so the parent must exist before the swap, as on a
    // first installation.
    fs::create_directories(runtime.parent_path(), error);
    if (error) {
        return fail("Failed to create creative audio runtime parent: {}", error.message());
    }
    const auto aside = sibling(runtime, ".replaced-");
    const bool had_old = fs::exists(runtime, error);
    if (had_old) {
        // A folder left aside by an earlier run has to go first, since a rename cannot replace a
        // directory that is not empty.
        fs::remove_all(aside, error);
        fs::rename(runtime, aside, error);
        if (error) {
            return fail("Failed to clear old creative audio runtime: {}", error.message());
        }
    }
    fs::rename(staging, runtime, error);
    if (error) {
        // The text is saved before the old runtime is moved back, because that rename overwrites
        // `error` and would hide the real cause.
        const auto message = error.message();
        if (had_old) {
            fs::rename(aside, runtime, error);
        }
        return fail("Failed to install creative audio runtime: {}", message);
    }
    // Deleting the old runtime is not allowed to fail the installation; what remains is cleared at
    // the next replacement.
    if (had_old) {
        fs::remove_all(aside, error);
    }
    return {};
}

// Unpacks into an empty staging folder and translates the unpacker's failure steps into messages
// for the user. On failure the partly filled folder stays until the next call clears it.
std::expected<void, std::string> extract_creative_audio_runtime_archive(const fs::path& archive,
                                                                        const fs::path& staging) {
    using Step = models::UnpackFailure::Step;
    std::error_code error;
    // Files left by an interrupted attempt would otherwise mix with the new ones and end up in the
    // runtime.
    fs::remove_all(staging, error);
    if (error) {
        return fail("Failed to clear runtime staging dir: {}", error.message());
    }
    fs::create_directories(staging, error);
    if (error) {
        return fail("Failed to create runtime staging dir: {}", error.message());
    }
    const auto unpacked = models::unpack_archive(archive, staging, models::ArchiveKind::TarGz);
    if (!unpacked) {
        const auto& why = unpacked.error();
        switch (why.step) {
            case Step::Open:
                return fail("Failed to open runtime archive: {}", why.detail);
            case Step::ReadEntry:
                return fail("Failed to read runtime archive entry: {}", why.detail);
            case Step::Link:
                return std::unexpected(std::string(
                    "Creative audio runtime archive contains links, which are not supported."));
            case Step::UnsafePath:
            case Step::ClimbingName:
                return fail("Creative audio runtime archive contains unsafe path: {}", why.entry);
            case Step::CreateFolder:
                return fail("Failed to create runtime extraction dir: {}", why.detail);
            // These steps share the general message below. An entry "a/b" with the detail "disk
            // full" reads "a/b: disk full"; without a detail the entry stands alone.
            case Step::NoFileName:
            case Step::OtherType:
            case Step::WriteEntry:
            case Step::TooLarge:
                break;
        }
        return fail("Failed to extract runtime archive: {}",
                    why.detail.empty() ? why.entry : why.entry + ": " + why.detail);
    }
    // Litter goes before the caller flattens: a top-level __MACOSX folder would count as a second
    // folder and prevent it.
    return remove_litter(staging);
}

}  // namespace wim_dax::story_studio::creative_audio
