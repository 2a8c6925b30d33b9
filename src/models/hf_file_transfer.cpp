/*
 * Provides the steps of fetching model files from Hugging Face: reading a repository's record,
 * finding a file's size, judging what a staging folder already holds, streaming a file into it and
 * moving the finished folder into place. The functions keep no shared state, but one result fits
 * the next: a known size lets inspect_staged_file name a resume offset, which is what a transfer
 * takes as its start. Requests are all built by hf_request, so the token and the cancel flag are
 * handled in one place.
 */
#include "models/hf_file_transfer.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/core.h>

#include "models/disk_room.h"
#include "models/partial_file.h"
#include "models/service_endpoints.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

}  // namespace

http::Request hf_request(std::string method, std::string url,
                         const std::optional<std::string>& token, const CancelFlag& cancel) {
    http::Request request{.method = std::move(method), .url = std::move(url), .cancel = cancel};
    // A blank token counts as none, so that no Authorization header with an empty credential is
    // sent.
    if (token && !text::trim(*token).empty()) {
        request.headers.push_back({"Authorization", "Bearer " + *token, true});
    }
    return request;
}

std::optional<std::uint64_t> parse_linked_size(std::string_view text) {
    // from_chars takes no leading plus, so one is removed here. "+1024" gives 1024, while "+"
    // alone is left empty and gives no value.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text is all digits by now, so what can still fail is the range: 18446744073709551616,
    // one above the largest 64-bit value, gives no size rather than a wrapped one.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool is_hf_housekeeping_name(std::string_view name) {
    // The first dot test covers entries at the top, such as ".gitattributes" or ".cache/x"; the
    // two searches cover folders further down, as in "a/.git/x". A deeper dot file such as
    // "a/.gitignore" is not matched.
    return name.empty() || name.starts_with('.') || name.find("/.cache/") != std::string::npos ||
           name.find("/.git/") != std::string::npos;
}

std::expected<std::string, HfListingFailure> fetch_hf_model_info(
    const http::Client& client, std::string_view repo_id, const std::optional<std::string>& token,
    const CancelFlag& cancel) {
    using Kind = HfListingFailure::Kind;
    auto response = client.send(hf_request(
        "GET", fmt::format("{}/api/models/{}", hugging_face_base_url(), repo_id), token, cancel));
    if (!response) {
        const auto kind =
            response.error().kind == http::ErrorKind::Cancelled ? Kind::Cancelled : Kind::Transport;
        return std::unexpected(HfListingFailure{kind, 0, response.error().message});
    }
    const int status = response->status();
    if (status < 200 || status > 299) {
        // The message stays empty for a refused status, because describe_hf_listing_failure words
        // that case from the number alone.
        return std::unexpected(HfListingFailure{Kind::Status, status, {}});
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(HfListingFailure{Kind::Body, status, body.error().message});
    }
    return std::move(*body);
}

std::string describe_hf_listing_failure(const HfListingFailure& failure, std::string_view repo_id,
                                        const HfListingTexts& texts) {
    using Kind = HfListingFailure::Kind;
    switch (failure.kind) {
        case Kind::Cancelled:
            return std::string(kDownloadCancelled);
        case Kind::Transport:
            return fmt::format("Failed to query {}: {}", repo_id, failure.message);
        case Kind::Body:
            return fmt::format("Failed to decode repo info for {}: {}", repo_id, failure.message);
        // Only this case goes on below the switch, where the status number is valid; the others
        // have already returned.
        case Kind::Status:
            break;
    }
    const int status = failure.status;
    if (status == 401 || status == 403) {
        return fmt::format("{} cannot be accessed from Hugging Face.{}", repo_id,
                           texts.access_hint);
    }
    if (status == 404) {
        return fmt::format("{} was not found on Hugging Face.", repo_id);
    }
    // The caller's template receives the repository id first and the status text second. It is
    // checked only when it runs, and one that does not fit these arguments makes fmt throw.
    return fmt::format(
        fmt::runtime(texts.status_failure), repo_id,
        texts.status_with_reason ? http::status_with_reason(status) : std::to_string(status));
}

std::optional<std::uint64_t> probe_hf_file_size(const http::Client& followed,
                                                const HfSizeProbe& probe,
                                                const std::optional<std::string>& token,
                                                const CancelFlag& cancel) {
    // Redirects are off for the first probe so that x-linked-size can be read from the Hub's own
    // redirect answer, which a client that follows redirects would pass over.
    const http::Client direct({.follow_redirects = false});
    const std::optional<std::string> no_token;
    // The first request carries the token only if the probe asks for it; the second is always
    // given it. A failed request, a missing header or an unreadable number here just leads on to
    // the second probe.
    if (auto response = direct.send(
            hf_request("HEAD", probe.url, probe.token_on_first ? token : no_token, cancel))) {
        if (const auto linked = response->header("x-linked-size")) {
            if (auto size = parse_linked_size(*linked)) {
                return size;
            }
        }
    }
    auto answer = followed.send(hf_request("HEAD", probe.url, token, cancel));
    if (!answer) {
        return std::nullopt;
    }
    // The second answer's linked size counts only where the probe allows it; otherwise the length
    // of the answer reached after redirects is used.
    if (const auto linked = answer->header("x-linked-size");
        linked && probe.linked_size_on_second) {
        if (auto size = parse_linked_size(*linked)) {
            return size;
        }
    }
    return answer->content_length();
}

std::expected<StagedFile, std::string> inspect_staged_file(const fs::path& path,
                                                           std::optional<std::uint64_t> expected) {
    auto found = inspect_file_size(path);
    if (!found) {
        return std::unexpected(found.error());
    }
    // A missing file and an empty one both count as 0 bytes present; found keeps the difference,
    // which matters only when 0 bytes are expected.
    StagedFile staged{.present = found->value_or(0)};
    if (expected && *expected == staged.present) {
        if (!*found) {
            // An empty file the model needs (a package's `__init__.py`) is made, not fetched.
            if (auto parent = create_parent(path); !parent) {
                return std::unexpected(parent.error());
            }
            auto file = PartialFile::open(path, false);
            if (!file) {
                return std::unexpected(
                    fmt::format("Failed to open {}: {}", path.string(), file.error()));
            }
            (void)file->close();
        }
        staged.complete = true;
        return staged;
    }
    // With 1000 bytes expected, 400 present gives a resume offset of 400. With 1200 present, or
    // with no expected size, neither the offset nor the complete flag is set, so there is nothing
    // to continue from.
    if (expected && staged.present > 0 && staged.present < *expected) {
        staged.resume_offset = staged.present;
    }
    return staged;
}

// `downloaded` is the caller's running total, and on entry it should already include the `offset`
// bytes on disk, since a restart from zero takes them off again.
std::expected<void, HfTransferFailure> transfer_hf_file(const HfFileTransfer& transfer,
                                                        std::uint64_t& downloaded) {
    using Kind = HfTransferFailure::Kind;
    const auto failed = [](std::string message, Kind kind = Kind::Failed) {
        return std::unexpected(HfTransferFailure{kind, std::move(message)});
    };
    const auto& name = transfer.name;
    if (is_cancelled(transfer.cancel)) {
        return failed(std::string(kDownloadCancelled));
    }
    if (auto parent = create_parent(transfer.target); !parent) {
        return failed(parent.error());
    }
    std::uint64_t offset = transfer.offset;
    auto get = hf_request("GET", transfer.url, transfer.token, transfer.cancel);
    if (offset > 0) {
        get.headers.push_back({"Range", fmt::format("bytes={}-", offset)});
    }
    auto response = transfer.client->send(std::move(get));
    if (!response) {
        if (response.error().kind == http::ErrorKind::Cancelled) {
            return failed(std::string(kDownloadCancelled));
        }
        return failed(fmt::format("Failed to fetch {}: {}", name, response.error().message));
    }
    const int status = response->status();
    if (status < 200 || status > 299) {
        return failed(fmt::format("Failed to download {}: HTTP {}", name,
                                  transfer.status_with_reason ? http::status_with_reason(status)
                                                              : std::to_string(status)));
    }
    if (is_cancelled(transfer.cancel)) {
        return failed(std::string(kDownloadCancelled));
    }
    // Any success other than 206 means that the server ignored the range and sends the file from
    // its start. The bytes on disk then no longer count: a total of 900 with an offset of 400
    // falls to 500, and the test keeps the unsigned total from wrapping below zero. This must come
    // before the open, which takes its resume flag from the offset.
    if (offset > 0 && status != 206) {
        downloaded = downloaded > offset ? downloaded - offset : 0;
        offset = 0;
    }
    auto out = PartialFile::open(transfer.target, offset > 0);
    if (!out) {
        return failed(fmt::format("Failed to open {}: {}", transfer.target.string(), out.error()));
    }
    const auto limit = body_limit(transfer.expected, offset, *response);
    const auto copied = copy_body(*response, *out, downloaded,
                                  {.cancel = transfer.cancel,
                                   .report_interval = 200ms,
                                   .report = transfer.report,
                                   .limit = limit});
    // The limit counts the bytes of this body, not of the file: an offset of 400 and a limit of
    // 600 make a whole of 1000, the figure the sentences below need.
    const auto whole = limit ? std::optional(offset + *limit) : std::nullopt;
    switch (copied.outcome) {
        case BodyCopyResult::Outcome::Cancelled:
            return failed(std::string(kDownloadCancelled));
        case BodyCopyResult::Outcome::StreamFailed:
            return failed(fmt::format("Stream failed for {}: {}", name, copied.error));
        case BodyCopyResult::Outcome::WriteFailed:
            return failed(fmt::format("Failed to write {}: {}", name, copied.error));
        // This outcome and OutOfRoom discard the file; the cancelled and failed outcomes above
        // return without doing so. The sentence reads `whole` without a test, so it relies on
        // copy_body giving this outcome only when a limit was set.
        case BodyCopyResult::Outcome::TooLong:
            out->discard(transfer.target);
            return failed(too_long_sentence(name, *whole), Kind::TooLong);
        case BodyCopyResult::Outcome::OutOfRoom:
            out->discard(transfer.target);
            return failed(no_room_left_sentence(transfer.target.parent_path(), name, whole),
                          Kind::OutOfRoom);
        case BodyCopyResult::Outcome::Complete:
            break;
    }
    // The file is closed before its size is read below, so that bytes still held in a buffer are
    // written and counted, and a late write error is reported.
    if (auto flushed = out->close(); !flushed) {
        return failed(fmt::format("Failed to flush {}: {}", name, flushed.error()));
    }
    // A body can end without an error and still be short, so a known size is compared with the
    // file on disk, which includes the part from an earlier run.
    if (transfer.expected) {
        const auto found = inspect_file_size(transfer.target);
        if (!found) {
            return failed(found.error());
        }
        if (*found && **found != *transfer.expected) {
            return failed(fmt::format("Downloaded {} but expected {} bytes and found {} bytes.",
                                      name, *transfer.expected, **found));
        }
    }
    return {};
}

// Builds the path part by part from a name given by the repository. A leading slash or a ".." part
// is refused, while empty and "." parts are dropped: "a//./b.bin" becomes a/b.bin below the
// staging folder. Only a whole ".." part is refused, so "a..b" is an ordinary name.
std::expected<fs::path, std::string> staging_path_for(const fs::path& staging,
                                                      std::string_view name) {
    if (name.starts_with('/')) {
        return std::unexpected(fmt::format("Unsafe artifact path: {}", name));
    }
    fs::path path = staging;
    bool any = false;
    std::string_view rest = name;
    while (true) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        if (part == "..") {
            return std::unexpected(fmt::format("Unsafe artifact path: {}", name));
        }
        if (!part.empty() && part != ".") {
            path /= std::string(part);
            any = true;
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    // Names such as "" or "./" leave no part at all, and the result would be the staging folder
    // itself instead of a file in it.
    if (!any) {
        return std::unexpected(std::string("Artifact path is empty."));
    }
    return path;
}

// An existing install is renamed aside, not deleted, so that it can be put back if the new one
// cannot be moved in. Both moves are renames, so staging and install must be on the same file
// system. The failure template receives the staging path, the install path and the cause, in that
// order.
std::expected<void, std::string> install_staging_dir(const fs::path& staging,
                                                     const fs::path& install,
                                                     std::string_view move_failure) {
    if (auto parent = create_parent(install); !parent) {
        return std::unexpected(parent.error());
    }
    std::error_code error;
    fs::path aside;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // something to move aside.
    if (fs::exists(fs::symlink_status(install, error))) {
        aside = install;
        aside += ".previous";
        // A ".previous" folder left by an earlier run would block the rename, since a folder
        // cannot be renamed onto one that has contents. If this removal fails, the rename reports
        // the error.
        fs::remove_all(aside, error);
        fs::rename(install, aside, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to clear existing install: {}", error.message()));
        }
    }
    fs::rename(staging, install, error);
    if (error) {
        const std::string cause = error.message();
        if (!aside.empty()) {
            // The restore has its own error code and its result is dropped: the caller is told why
            // the new folder could not be moved in.
            std::error_code ignored;
            fs::rename(aside, install, ignored);
        }
        return std::unexpected(
            fmt::format(fmt::runtime(move_failure), staging.string(), install.string(), cause));
    }
    // The old copy goes only once the new one is in place. A failure to delete it does not fail
    // the install.
    if (!aside.empty()) {
        fs::remove_all(aside, error);
    }
    return {};
}

}  // namespace wim_dax::models
