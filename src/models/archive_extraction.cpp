/*
 * Unpacks model archives with libarchive and moves the result to where the model belongs.
 * unpack_archive reads one header at a time, charges the declared size against a byte limit and
 * passes the entry to unpack_entry, which vets type and name before write_regular_file stores the
 * data. The first failure ends the run with its step, and unpack_tar_gz turns that into text;
 * entries already unpacked stay in the folder. Installing is a second stage on the finished
 * extraction folder: it picks the file or folder, renames it to the model path and deletes the
 * leftovers.
 */
#include "models/archive_extraction.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include <fmt/core.h>

#include "models/partial_file.h"
#include "platform/log/log.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "model_extraction";
constexpr std::size_t kReadBlock = 256 * 1024;

struct ArchiveReader {
    struct Deleter {
        void operator()(archive* reader) const { archive_read_free(reader); }
    };
    // Null when libarchive cannot allocate a reader, which unpack_archive checks before any use;
    // the deleter frees the handle on every return path.
    std::unique_ptr<archive, Deleter> handle{archive_read_new()};

    std::string error() const {
        const char* text = archive_error_string(handle.get());
        return text != nullptr ? text : "unknown archive error";
    }
};

// Owns one descriptor and closes it once, hence no copying. A failed open may be stored too: a
// negative value is kept for get() and not closed.
class OutputFile {
public:
    explicit OutputFile(int fd) : fd_(fd) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

using Step = UnpackFailure::Step;
using Unpacked = std::expected<void, UnpackFailure>;

Unpacked failed(Step step, std::string entry, std::string detail = {}) {
    return std::unexpected(UnpackFailure{step, std::move(entry), std::move(detail)});
}

// A ZIP name is refused outright when it is absolute or climbs above the archive's root; a
// ".." that stays inside is left to `safe_archive_entry_path`.
bool climbs_out(std::string_view name) {
    if (name.starts_with('/') || name.starts_with('\\')) {
        return true;
    }
    int depth = 0;
    // Depth is tracked part by part: "a/../b" goes 1, 0, 1 and passes, "a/../../b" goes 1, 0, -1
    // and is refused.
    for (const auto& part : fs::path(name)) {
        if (part == "..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
    }
    return false;
}

// Data arrives as blocks with their own offsets, so holes in a sparse entry are never written. The
// caller has already stretched the file to its declared size, which makes them read as zeros.
std::expected<void, std::string> write_entry_data(archive* reader, int fd, la_int64_t declared) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        // ARCHIVE_WARN is negative and still usable; only the codes below it are failures.
        if (status < ARCHIVE_WARN) {
            const char* text = archive_error_string(reader);
            return std::unexpected(std::string(text != nullptr ? text : "truncated archive"));
        }
        // Compared by subtraction because offset plus size could overflow. With 100 bytes
        // declared, a block of 20 at offset 90 is refused, as 20 is more than 10.
        if (offset < 0 || static_cast<la_int64_t>(size) > declared - offset) {
            return std::unexpected(std::string("holds more data than its header declares"));
        }
        const auto* bytes = static_cast<const char*>(block);
        while (size > 0) {
            // pwrite may store fewer bytes than asked, so the loop moves on by what was written; a
            // result of 0 counts as an error, which keeps it from spinning.
            const ssize_t written = ::pwrite(fd, bytes, size, offset);
            if (written <= 0) {
                return std::unexpected(last_system_error());
            }
            bytes += written;
            size -= static_cast<size_t>(written);
            offset += written;
        }
    }
}

Unpacked write_regular_file(archive* reader, archive_entry* entry, const std::string& name,
                            const fs::path& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) {
        return failed(Step::CreateFolder, name, error.message());
    }
    // Set-id and sticky bits are dropped; the umask applies as for any new file.
    const mode_t mode = archive_entry_perm(entry) & 0777;
    // O_NOFOLLOW makes the open fail when the target itself is a symbolic link, and O_TRUNC lets a
    // later entry replace an earlier one of the same name. An entry without permission bits gets
    // 0644, as its file could not be read otherwise.
    OutputFile out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          mode == 0 ? 0644 : mode));
    if (out.get() < 0) {
        return failed(Step::WriteEntry, name, last_system_error());
    }
    const auto size = archive_entry_size(entry);
    if (size > 0 && ::ftruncate(out.get(), size) != 0) {
        return failed(Step::WriteEntry, name, last_system_error());
    }
    if (auto written = write_entry_data(reader, out.get(), std::max<la_int64_t>(size, 0));
        !written) {
        return failed(Step::WriteEntry, name, written.error());
    }
    // Set after the data, since writing would change the time again. UTIME_OMIT leaves the access
    // time alone, and a failure is ignored because the contents are complete.
    if (archive_entry_mtime_is_set(entry)) {
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)}};
        ::futimens(out.get(), times);
    }
    return {};
}

// A trailing slash marks a ZIP folder whatever type the entry reports; tar entries go by type
// alone.
bool is_folder_entry(archive_entry* entry, std::string_view name, ArchiveKind kind) {
    return archive_entry_filetype(entry) == AE_IFDIR ||
           (kind == ArchiveKind::Zip && (name.ends_with('/') || name.ends_with('\\')));
}

Unpacked unpack_entry(archive* reader, archive_entry* entry, const fs::path& folder,
                      ArchiveKind kind) {
    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name != nullptr ? raw_name : "";
    // Links are refused before anything is written, because a later entry could otherwise be
    // stored through one to a place outside the folder.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        archive_entry_filetype(entry) == AE_IFLNK) {
        return failed(Step::Link, name);
    }
    // Comes before safe_archive_entry_path, which refuses these names too except for a leading
    // backslash, so that a ZIP reports them as ClimbingName.
    if (kind == ArchiveKind::Zip && climbs_out(name)) {
        return failed(Step::ClimbingName, name);
    }
    const auto relative = safe_archive_entry_path(name);
    if (!relative) {
        return failed(Step::UnsafePath, name);
    }
    // Tested ahead of the regular-file check, since a ZIP folder known by its name may report
    // another type. For "./" relative is empty and the extraction folder itself is created.
    if (is_folder_entry(entry, name, kind)) {
        std::error_code error;
        fs::create_directories(folder / *relative, error);
        if (error) {
            return failed(Step::CreateFolder, name, error.message());
        }
        return {};
    }
    if (archive_entry_filetype(entry) != AE_IFREG) {
        return failed(Step::OtherType, name);
    }
    if (relative->empty()) {
        return failed(Step::NoFileName, name);
    }
    return write_regular_file(reader, entry, name, folder / *relative);
}

// libarchive recognises just what is enabled here, so an archive of another format fails instead
// of being unpacked under the wrong kind.
void enable_reader(archive* reader, ArchiveKind kind) {
    switch (kind) {
        case ArchiveKind::TarGz:
            archive_read_support_filter_gzip(reader);
            archive_read_support_format_tar(reader);
            return;
        case ArchiveKind::TarBz2:
            archive_read_support_filter_bzip2(reader);
            archive_read_support_format_tar(reader);
            return;
        case ArchiveKind::Zip:
            archive_read_support_format_zip(reader);
            return;
    }
}

// The wording of `unpack_tar_gz`, which the model downloads show.
std::string model_archive_text(const UnpackFailure& failure) {
    const auto& name = failure.entry;
    switch (failure.step) {
        case Step::Open:
        case Step::ReadEntry:
            return failure.detail;
        case Step::Link:
            return fmt::format("entry '{}' is a link", name);
        case Step::UnsafePath:
        case Step::ClimbingName:
            return fmt::format("entry '{}' points outside the extraction folder", name);
        case Step::NoFileName:
            return fmt::format("entry '{}' has no file name", name);
        case Step::OtherType:
            return fmt::format("entry '{}' is neither a regular file nor a folder", name);
        case Step::CreateFolder:
        case Step::WriteEntry:
            return fmt::format("{}: {}", name, failure.detail);
        case Step::TooLarge:
            return failure.detail;
    }
    return failure.detail;
}

bool exists_by_metadata(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

void remove_tree_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::expected<void, std::string> replace_with(const fs::path& source, const fs::path& model_path,
                                              bool folder) {
    std::error_code error;
    if (exists_by_metadata(model_path)) {
        // A folder with contents cannot be replaced by a rename, so the old model goes first.
        if (folder) {
            fs::remove_all(model_path, error);
        } else {
            fs::remove(model_path, error);
        }
        if (error) {
            return std::unexpected(error.message());
        }
    }
    // Nothing is copied, so source and model_path must be on the same file system.
    fs::rename(source, model_path, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return {};
}

std::expected<void, std::string> install_file_model(std::string_view model_id,
                                                    std::string_view filename,
                                                    const fs::path& extraction,
                                                    const fs::path& model_path) {
    auto files = collect_files_recursive(extraction);
    if (!files) {
        return std::unexpected(files.error());
    }
    const fs::path* chosen = nullptr;
    for (const auto& file : *files) {
        if (file.filename() == filename) {
            chosen = &file;
            break;
        }
    }
    // The expected name wins at any depth. Failing that, a lone file is accepted under whatever
    // name it has; two files without a match are refused.
    if (chosen == nullptr && files->size() == 1) {
        chosen = &files->front();
    }
    if (chosen == nullptr) {
        return std::unexpected(
            fmt::format("Archive for {} did not contain expected file {}", model_id, filename));
    }
    if (auto replaced = replace_with(*chosen, model_path, false); !replaced) {
        return replaced;
    }
    remove_tree_quietly(extraction);
    return {};
}

std::expected<void, std::string> install_folder_model(const fs::path& extraction,
                                                      const fs::path& model_path) {
    std::vector<fs::path> folders;
    std::error_code error;
    fs::directory_iterator it(extraction, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code status_error;
        if (it->is_directory(status_error) && !it->is_symlink(status_error)) {
            folders.push_back(it->path());
        }
    }
    // One top folder is taken as the model itself, and loose files beside it go away with the
    // leftovers. With none or several, the whole extraction folder becomes the model.
    if (folders.size() != 1) {
        return replace_with(extraction, model_path, true);
    }
    if (auto replaced = replace_with(folders.front(), model_path, true); !replaced) {
        return replaced;
    }
    remove_tree_quietly(extraction);
    return {};
}

}  // namespace

std::optional<fs::path> safe_archive_entry_path(std::string_view name) {
    if (name.empty() || name.starts_with('/')) {
        return std::nullopt;
    }
    fs::path relative;
    for (const auto& part : fs::path(name)) {
        // Refused even where it would stay inside the folder, so "a/../b" gives nothing.
        if (part == "..") {
            return std::nullopt;
        }
        if (part.empty() || part == ".") {
            continue;
        }
        relative /= part;
    }
    // May be empty: "./" names the folder itself, while "./a//b/" gives "a/b".
    return relative;
}

bool is_tar_gz_url(std::string_view url) {
    // The query is cut off first, so "m.tar.gz?x=1" matches. Without a '?' find gives npos and the
    // whole text is tested.
    return url.substr(0, url.find('?')).ends_with(".tar.gz");
}

std::expected<void, UnpackFailure> unpack_archive(const fs::path& archive_path,
                                                  const fs::path& folder, ArchiveKind kind,
                                                  std::uint64_t limit) {
    ArchiveReader reader;
    if (!reader.handle) {
        return failed(Step::Open, {}, "the archive reader could not start");
    }
    enable_reader(reader.handle.get(), kind);
    if (archive_read_open_filename(reader.handle.get(), archive_path.c_str(), kReadBlock) !=
        ARCHIVE_OK) {
        return failed(Step::Open, {}, reader.error());
    }
    archive_entry* entry = nullptr;
    std::uint64_t left = limit;
    while (true) {
        const int status = archive_read_next_header(reader.handle.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return {};
        }
        if (status < ARCHIVE_WARN) {
            return failed(Step::ReadEntry, {}, reader.error());
        }
        // Counted by the sizes the headers declare, which bound what each entry may write.
        const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(
            archive_entry_filetype(entry) == AE_IFREG ? archive_entry_size(entry) : 0, 0));
        // With a limit of 100, an entry of 60 leaves 40 and a next one of 50 stops the run before
        // any of it is written. Counting down avoids a sum that could overflow.
        if (size > left) {
            return failed(Step::TooLarge, {},
                          fmt::format("the archive unpacks to more than {} bytes", limit));
        }
        left -= size;
        if (auto unpacked = unpack_entry(reader.handle.get(), entry, folder, kind); !unpacked) {
            return unpacked;
        }
    }
}

std::expected<void, std::string> unpack_tar_gz(const fs::path& archive_path, const fs::path& folder,
                                               std::uint64_t limit) {
    if (auto unpacked = unpack_archive(archive_path, folder, ArchiveKind::TarGz, limit);
        !unpacked) {
        return std::unexpected(model_archive_text(unpacked.error()));
    }
    return {};
}

std::expected<std::vector<fs::path>, std::string> collect_files_recursive(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::unexpected(error.message());
        }
        const auto status = it->symlink_status(error);
        if (error) {
            return std::unexpected(error.message());
        }
        // symlink_status does not follow links, so a linked folder is listed as a file and a link
        // cycle cannot recurse forever.
        if (!fs::is_directory(status)) {
            files.push_back(it->path());
            continue;
        }
        auto nested = collect_files_recursive(it->path());
        if (!nested) {
            return nested;
        }
        files.insert(files.end(), nested->begin(), nested->end());
    }
    // A failed increment turns the iterator into the end, which leaves the loop without reaching
    // the check inside.
    if (error) {
        return std::unexpected(error.message());
    }
    return files;
}

std::optional<fs::path> find_extracted_root_dir(const fs::path& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        return std::nullopt;
    }
    fs::path current = path;
    // Goes down while a level holds a single folder and nothing else. With x/a/b and two files in
    // b, it passes x and a and returns b. An empty level is returned as it is.
    while (true) {
        fs::directory_iterator it(current, error);
        if (error) {
            return current == path ? std::nullopt : std::optional(current);
        }
        std::optional<fs::path> only_folder;
        bool single = true;
        for (fs::directory_iterator end; it != end && single; it.increment(error)) {
            const auto name = it->path().filename().string();
            const bool folder = it->is_directory(error);
            // Hidden folders are passed over; a hidden file is not, and ends the descent.
            if (folder && name.starts_with('.')) {
                continue;
            }
            single = folder && !only_folder;
            only_folder = it->path();
        }
        if (error || !single || !only_folder) {
            return current;
        }
        current = *only_folder;
    }
}

std::expected<void, std::string> install_extracted_model(std::string_view model_id,
                                                         std::string_view filename,
                                                         bool is_directory,
                                                         const fs::path& extraction,
                                                         const fs::path& model_path) {
    if (is_directory) {
        return install_folder_model(extraction, model_path);
    }
    return install_file_model(model_id, filename, extraction, model_path);
}

std::expected<void, std::string> normalize_extracted_model_layout(std::string_view model_id,
                                                                  const fs::path& model_path) {
    // Other models keep their layout. For this one the shipped files also get the plain names;
    // names already there are left alone, so a second call changes nothing.
    if (model_id != "gigaam-v3-e2e-ctc") {
        return {};
    }
    std::error_code error;
    const auto model = model_path / "model.onnx";
    const auto source_model = model_path / "v3_e2e_ctc.int8.onnx";
    if (!exists_by_metadata(model) && exists_by_metadata(source_model)) {
        // A hard link gives the second name without a second copy of the data; where the file
        // system refuses it, a real copy is made.
        fs::create_hard_link(source_model, model, error);
        if (error) {
            log::warn(kLogTarget, "Failed to hard-link GigaAM model alias, copying instead: {}",
                      error.message());
            error.clear();
            fs::copy_file(source_model, model, error);
            if (error) {
                return std::unexpected(error.message());
            }
        }
    }
    const auto vocab = model_path / "vocab.txt";
    const auto source_vocab = model_path / "v3_e2e_ctc_vocab.txt";
    if (!exists_by_metadata(vocab) && exists_by_metadata(source_vocab)) {
        fs::copy_file(source_vocab, vocab, error);
        if (error) {
            return std::unexpected(error.message());
        }
    }
    return {};
}

}  // namespace wim_dax::models
