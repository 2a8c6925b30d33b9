/*
 * Brings the OCR runtime onto the disk through a chain in which each step must succeed before the
 * next begins. ensure_ocr_runtime first looks for a complete runtime and only then takes the lock,
 * looks again and requires a well-formed pinned digest. install_runtime then compares the
 * published checksum with that digest, downloads the archive against it, unpacks it and searches
 * the result for a runtime root. Failures travel up as texts, and progress goes to the host's
 * event sink under the caller's catalog id.
 */
#include "screen_context/ocr_models/ocr_runtime_install.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "models/artifact_download.h"
#include "models/service_endpoints.h"
#include "platform/http/http_client.h"
#include "screen_context/ocr_models/ocr_dependency_probe.h"
#include "screen_context/ocr_models/ocr_download_progress.h"
#include "screen_context/ocr_runtime/ocr_runtime_archive.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;

// Two callers never unpack into the same folder at once.
std::mutex& install_mutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr std::string_view kRuntimeRepository = "Tavrolin/wim-dax-ocr-runtime";
constexpr std::string_view kArchiveName = "ocr-runtime-linux-x64-all.tar.gz";
constexpr std::string_view kRuntimeDomain = "ocr_runtime";

std::string archive_file_url(const OcrRuntimeArchive& archive, std::string_view name) {
    std::string base = archive.base_url;
    // Trailing slashes are dropped because one is added below; a base ending in "//" would
    // otherwise put three before the repository name.
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return base + "/" + std::string(kRuntimeRepository) + "/resolve/main/" + std::string(name);
}

// The first white-space-separated token in lower case when it is 64 hexadecimal digits.
std::optional<std::string> parse_digest(std::string_view text) {
    // A checksum file commonly holds the digest followed by a file name, so just the first token
    // counts. For two spaces, "abc", a space and "def", start is 2 and end is 5, which gives
    // "abc", refused below for its length.
    const auto start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto end = text.find_first_of(" \t\r\n\f\v", start);
    std::string token(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (token.size() != 64) {
        return std::nullopt;
    }
    for (char& c : token) {
        // The cast matters: passing a negative char to isxdigit or tolower is undefined behavior,
        // and the text comes from outside the process.
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return token;
}

// The published checksum adds no trust of its own, since it must equal the pinned digest. Fetching
// it first lets a hub that offers a different archive be noticed before the archive itself is
// downloaded.
std::expected<std::string, std::string> fetch_checksum(const OcrRuntimeArchive& archive) {
    const std::string url = archive_file_url(archive, std::string(kArchiveName) + ".sha256");
    const http::Client client;
    auto response = client.send({.url = url});
    if (!response) {
        return std::unexpected("Failed to download OCR runtime checksum: " +
                               response.error().message);
    }
    // A request can succeed as a transfer and still bring an HTTP error, whose body must not be
    // read as a checksum.
    if (response->status() < 200 || response->status() > 299) {
        return std::unexpected("Failed to download OCR runtime checksum: HTTP " +
                               std::to_string(response->status()) + " (" + url + ")");
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected("Failed to read OCR runtime checksum: " + body.error().message);
    }
    const auto digest = parse_digest(*body);
    if (!digest) {
        return std::unexpected(
            std::string("OCR runtime checksum file did not contain a valid SHA-256 digest."));
    }
    // The pinned value goes through the same parser, so upper case or surrounding white space in
    // it causes no mismatch.
    if (*digest != parse_digest(archive.sha256).value_or("")) {
        return std::unexpected(
            std::string("OCR runtime checksum does not match the verified digest of this build."));
    }
    return *digest;
}

// Recasts a general download report as an OCR one. A report that names no file is shown under the
// archive's name.
OcrDownloadProgress runtime_progress(std::string_view id,
                                     const models::ArtifactDownloadProgress& p) {
    return {.catalog_id = std::string(id),
            .stage = "runtime-downloading",
            .downloaded = p.downloaded_bytes,
            .total = p.total_bytes,
            .file = p.file.value_or(std::string(kArchiveName)),
            .file_index = p.file_index,
            .file_count = p.file_count,
            .error = p.error};
}

std::expected<models::ArtifactDownloadResult, std::string> download_archive(
    OcrModelsHost& host, std::string_view catalog_id, const OcrRuntimeArchive& archive,
    const fs::path& downloads, const std::string& digest) {
    const fs::path final_path = downloads / kArchiveName;
    std::error_code error;
    // A missing file is no error for fs::remove, so a first installation passes; the function
    // gives up only when an existing archive cannot be removed. The ".partial" file is left alone
    // here.
    fs::remove(final_path, error);
    if (error) {
        return std::unexpected("Failed to clear previous OCR runtime archive: " + error.message());
    }
    auto& events = host.events();
    // The callback captures this owned string rather than the caller's view, so its text does not
    // depend on the view's storage.
    const std::string id(catalog_id);
    return models::download_artifact(
        {.domain = std::string(kRuntimeDomain),
         .artifact_id = std::string(kArchiveName),
         .url = archive_file_url(archive, kArchiveName),
         .partial_path = downloads / (std::string(kArchiveName) + ".partial"),
         .destination = final_path,
         .expected_sha256 = digest,
         .progress = [&events, id](models::ArtifactDownloadProgress report) {
             // Converted first, because the next line moves the report away. Each report is sent
             // twice: as a general artifact download and as OCR model progress.
             const auto progress = runtime_progress(id, report);
             models::emit_artifact_download_progress(events, std::move(report));
             emit_ocr_download_progress(events, progress);
         }});
}

// Replaces the destination with the archive's contents; the archive goes in every case.
std::expected<void, std::string> unpack_archive(const fs::path& archive,
                                                const fs::path& destination) {
    std::error_code error;
    std::expected<void, std::string> unpacked;
    // Each branch runs only if the earlier steps succeeded. Clearing the folder first keeps files
    // of a previous runtime from mixing with the new ones; a destination that does not exist yet
    // counts as cleared.
    if (fs::remove_all(destination, error); error) {
        unpacked = std::unexpected("Failed to clear OCR runtime destination: " + error.message());
    } else if (fs::create_directories(destination, error); error) {
        unpacked = std::unexpected("Failed to create OCR runtime destination: " + error.message());
    } else if (!archive.string().ends_with(".tar.gz")) {
        unpacked = std::unexpected("Unsupported OCR runtime archive format: " + archive.string());
    } else {
        unpacked = ocr_runtime::unpack_ocr_runtime_archive(archive, destination);
    }
    // Reached from every branch above. The outcome of this removal is ignored, and reusing the
    // error variable is harmless because its message has already been copied into the result.
    fs::remove(archive, error);
    return unpacked;
}

// Which half of a runtime an unpacked destination lacks: an entry point on the way down to
// its root, or else its interpreter.
std::string missing_part(const fs::path& destination, const fs::path& extracted) {
    fs::path folder = destination;
    bool has_entrypoint = ocr_runtime::find_ocr_runtime_entrypoint(folder).has_value();
    // Walks down from the destination to the extracted root, testing every level. For an extracted
    // root two folders down, a/b, it looks in the destination, in a and in a/b; one entry point
    // anywhere on the way means the interpreter is what is missing.
    for (const fs::path& step : extracted.lexically_relative(destination)) {
        folder /= step;
        has_entrypoint = has_entrypoint || ocr_runtime::find_ocr_runtime_entrypoint(folder);
    }
    return has_entrypoint
               ? "OCR runtime download completed, but its Python environment is missing."
               : "OCR runtime download completed, but the runtime entrypoint is missing.";
}

std::expected<fs::path, std::string> install_runtime(OcrModelsHost& host,
                                                     std::string_view catalog_id,
                                                     const fs::path& runtime_dir,
                                                     const OcrRuntimeArchive& archive) {
    const fs::path downloads = runtime_dir / "downloads";
    std::error_code error;
    if (fs::create_directories(downloads, error); error) {
        return std::unexpected("Failed to create OCR runtime download dir: " + error.message());
    }
    const auto digest = fetch_checksum(archive);
    if (!digest) {
        return std::unexpected(digest.error());
    }
    const auto downloaded = download_archive(host, catalog_id, archive, downloads, *digest);
    if (!downloaded) {
        return std::unexpected(downloaded.error());
    }
    // Unpacking sends no progress of its own, so this single report, carrying the final byte
    // counts, marks the change of stage.
    emit_ocr_download_progress(host.events(), {.catalog_id = std::string(catalog_id),
                                               .stage = "runtime-installing",
                                               .downloaded = downloaded->downloaded_bytes,
                                               .total = downloaded->total_bytes,
                                               .file = std::string(kArchiveName)});
    const fs::path destination = runtime_dir / ocr_runtime::kOcrRuntimePlatformFolder;
    if (auto unpacked = unpack_archive(downloaded->path, destination); !unpacked) {
        return std::unexpected(unpacked.error());
    }
    // The extracted folder only serves to explain a failure; whether the runtime is usable is
    // decided by the search for an installed root below.
    const auto extracted = ocr_runtime::find_extracted_root_dir(destination);
    if (!extracted || fs::is_empty(*extracted, error)) {
        return std::unexpected(std::string("OCR runtime extraction did not produce any files."));
    }
    if (auto root = ocr_runtime::find_installed_ocr_runtime_root(destination)) {
        clear_ocr_dependency_probe_cache();
        return *root;
    }
    return std::unexpected(missing_part(destination, *extracted));
}

// Clears the probe cache whenever a root is found, even if this call installed nothing, so that
// dependency answers from before the runtime was there are not kept.
std::optional<fs::path> complete_root(const fs::path& destination) {
    auto root = ocr_runtime::find_installed_ocr_runtime_root(destination);
    if (root) {
        clear_ocr_dependency_probe_cache();
    }
    return root;
}

}  // namespace

OcrRuntimeArchive ocr_runtime_archive() {
    // The variable wins over the build's digest whenever it is set, even to nothing; an empty
    // value then fails the digest check in ensure_ocr_runtime and no archive is fetched.
    const char* pinned = std::getenv("WIM_DAX_OCR_RUNTIME_SHA256");
    return {.base_url = models::hugging_face_base_url(),
            .sha256 =
                pinned != nullptr ? std::string(pinned) : std::string(WIM_DAX_OCR_RUNTIME_SHA256)};
}

std::expected<fs::path, std::string> ocr_runtime_dir(OcrModelsHost& host) {
    const auto models = host.ocr_models_dir();
    if (!models) {
        return std::unexpected("Failed to resolve OCR runtime dir: " + models.error());
    }
    // A sibling of the models folder: models/ocr gives models/ocr-runtime. Nothing is created
    // here.
    return models->parent_path() / "ocr-runtime";
}

std::expected<fs::path, std::string> ensure_ocr_runtime(OcrModelsHost& host,
                                                        std::string_view catalog_id) {
    const auto runtime_dir = ocr_runtime_dir(host);
    if (!runtime_dir) {
        return std::unexpected(runtime_dir.error());
    }
    const fs::path destination = *runtime_dir / ocr_runtime::kOcrRuntimePlatformFolder;
    // The common case ends here, without the lock, the network or a look at the digest.
    if (auto root = complete_root(destination)) {
        return *root;
    }
    // Held until this function returns, so a second caller waits through the whole download and
    // unpacking.
    const std::lock_guard lock(install_mutex());
    // The caller that held the lock may have installed it meanwhile.
    if (auto root = complete_root(destination)) {
        return *root;
    }
    const auto archive = ocr_runtime_archive();
    // Code the app will run: only an archive of the digest this build trusts.
    if (!parse_digest(archive.sha256)) {
        return std::unexpected(std::string(kNoVerifiedOcrRuntime));
    }
    return install_runtime(host, catalog_id, *runtime_dir, archive);
}

}  // namespace wim_dax::screen_context::ocr_models
