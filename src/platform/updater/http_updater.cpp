/*
 * Asks an endpoint for a newer release, downloads it beside the executable, verifies it and
 * renames it into place. check stores the offer, download copies it and hands it to fetch, which
 * returns a path only after the signature and its signed comment pass, and install consumes that
 * path. The mutex guards offered_ and verified_ and is not held during a transfer, so a slow
 * download does not block the other calls on it.
 */
#include "platform/updater/http_updater.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <fmt/core.h>

#include "platform/posix/unique_fd.h"
#include "platform/posix/write_all.h"
#include "platform/updater/release_manifest.h"

namespace wim_dax::updater {
namespace {

namespace fs = std::filesystem;

// A sibling of the executable that is removed unless it is kept.
class PendingFile {
public:
    // mkstemp replaces the six X's inside path_ itself and creates the file, so path_ then holds
    // the real name. Staying in the executable's directory keeps the later rename on one
    // filesystem.
    explicit PendingFile(const fs::path& executable)
        : path_(executable.string() + ".update-XXXXXX") {
        fd_.reset(::mkstemp(path_.data()));
        // Remembered apart from fd_, because finish closes the descriptor and the destructor must
        // still remove the file.
        made_ = static_cast<bool>(fd_);
    }
    ~PendingFile() {
        if (made_ && !kept_) {
            std::remove(path_.c_str());
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open() const { return made_; }
    bool write(std::string_view bytes) const { return posix::write_all(fd_.get(), bytes); }
    // Durable and executable, for the rename over the running program.
    bool finish() {
        // mkstemp creates the file with mode 0600, so the execute bits are added here, and fsync
        // puts the bytes on disk before a rename can expose them.
        const bool done = ::fchmod(fd_.get(), 0755) == 0 && ::fsync(fd_.get()) == 0;
        // Closed whether or not that worked; Linux refuses to execute a file that is still open
        // for writing.
        fd_.reset();
        return done;
    }
    // Hands the file over: from here the holder of the path must remove or rename it.
    fs::path keep() {
        kept_ = true;
        return path_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    posix::UniqueFd fd_;
    bool made_ = false;
    bool kept_ = false;
};

std::string download_failed(const std::string& reason) {
    return "The release could not be downloaded: " + reason + ".";
}

}  // namespace

std::expected<std::shared_ptr<HttpUpdater>, std::string> HttpUpdater::create(
    HttpUpdaterOptions options) {
    auto key = parse_minisign_key(options.public_key);
    if (!key) {
        return std::unexpected(key.error());
    }
    return std::shared_ptr<HttpUpdater>(new HttpUpdater(std::move(options), *key));
}

HttpUpdater::~HttpUpdater() {
    if (verified_) {
        std::error_code ignored;
        fs::remove(*verified_, ignored);
    }
}

std::expected<std::optional<UpdateInfo>, std::string> HttpUpdater::check() {
    auto response = client_.send({.url = options_.endpoint});
    if (!response) {
        return std::unexpected(
            "The update endpoint could not be reached: " + response.error().message + ".");
    }
    if (response->status() == 204) {
        return std::nullopt;
    }
    if (response->status() != 200) {
        return std::unexpected("The update endpoint answered " +
                               http::status_text(response->status()) + ".");
    }
    auto body = response->read_all(1 << 20);
    if (!body) {
        return std::unexpected("The release manifest could not be read: " + body.error().message +
                               ".");
    }
    auto release = parse_release_manifest(*body, options_.current_version);
    // An answer without a newer release also replaces offered_, while a manifest that fails to
    // parse leaves the earlier offer in place.
    if (release) {
        std::lock_guard lock(mutex_);
        offered_ = *release;
    }
    return release;
}

std::expected<fs::path, std::string> HttpUpdater::fetch(const UpdateInfo& release,
                                                        DownloadProgress& progress) {
    // Each early return below removes the partial file through this object's destructor.
    PendingFile file(options_.executable);
    if (!file.open()) {
        return std::unexpected(
            download_failed("no file can be made beside " + options_.executable.string()));
    }
    auto response = client_.send({.url = release.url});
    if (!response) {
        return std::unexpected(download_failed(response.error().message));
    }
    if (response->status() != 200) {
        return std::unexpected(
            download_failed("the server answered " + http::status_text(response->status())));
    }
    const auto length = response->content_length();
    progress.started(length);
    std::uint64_t received = 0;
    while (true) {
        auto chunk = response->next_chunk();
        if (!chunk) {
            return std::unexpected(download_failed(chunk.error().message));
        }
        // An empty optional marks the end of the body; a failed read was handled above.
        if (!*chunk) {
            break;
        }
        if (!file.write(**chunk)) {
            return std::unexpected(download_failed("writing " + file.path() + " failed"));
        }
        received += (*chunk)->size();
        progress.chunk((*chunk)->size());
    }
    // With an announced length of 1000, 900 received bytes fail here without calling finish. When
    // no length was announced, only finish decides.
    if ((length && received != *length) || !file.finish()) {
        return std::unexpected(download_failed(
            fmt::format("{} of {} bytes arrived", received, length.value_or(received))));
    }
    progress.finished();
    // Checked before anything can run it; a file that fails is removed with `file`.
    const auto comment = verify_minisign(key_, release.signature, file.path());
    if (!comment) {
        return std::unexpected(comment.error());
    }
    // A valid signature proves only that the key signed this file; this sets the signed comment
    // against the release that was offered.
    if (auto bound = check_signed_release(*comment, release); !bound) {
        return std::unexpected(bound.error());
    }
    return file.keep();
}

std::expected<void, std::string> HttpUpdater::download(DownloadProgress& progress) {
    std::optional<UpdateInfo> release;
    {
        std::lock_guard lock(mutex_);
        release = offered_;
    }
    if (!release) {
        return std::unexpected(std::string("There is no newer release to download: check first."));
    }
    auto fetched = fetch(*release, progress);
    if (!fetched) {
        return std::unexpected(fetched.error());
    }
    std::lock_guard lock(mutex_);
    // An earlier verified download is removed before its path is overwritten, or its file would
    // stay behind.
    if (verified_) {
        std::error_code ignored;
        fs::remove(*verified_, ignored);
    }
    verified_ = std::move(*fetched);
    return {};
}

std::expected<void, std::string> HttpUpdater::install() {
    std::lock_guard lock(mutex_);
    if (!verified_) {
        return std::unexpected(
            std::string("There is no checked release to install: download first."));
    }
    std::error_code error;
    // The rename swaps the directory entry in one step, and the running process keeps the old
    // file's contents. On failure verified_ stays set, so install can be tried again.
    fs::rename(*verified_, options_.executable, error);
    if (error) {
        return std::unexpected("The release could not replace " + options_.executable.string() +
                               ": " + error.message() + ".");
    }
    // Cleared so that a second install asks for a download instead of renaming a path that is
    // gone.
    verified_.reset();
    return {};
}

}  // namespace wim_dax::updater
