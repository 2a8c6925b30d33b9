/*
 * Reads text entries from a zip file through libzip. A descriptor from open_for_reading goes to
 * ZipArchive::open, which takes it over; the resulting object alone owns the archive handle and
 * releases it when destroyed. Entries are found by their stored name, and failures come back as
 * text.
 */
#include "reader/zip_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <zip.h>

#include "platform/text/utf8.h"

namespace wim_dax::reader {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string archive_error(zip_t* archive) {
    return zip_strerror(archive);
}

// Closes the entry on every return path of read_text, the early error returns included.
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

std::expected<int, std::string> open_for_reading(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return fd;
}

// Owns fd from the call on: a failure closes it here, a success hands it to libzip. The caller
// must not close it in either case.
std::expected<ZipArchive, std::string> ZipArchive::open(int fd) {
    int error_code = 0;
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, &error_code);
    if (archive == nullptr) {
        ::close(fd);
        zip_error_t error;
        zip_error_init_with_code(&error, error_code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(std::move(text));
    }
    return ZipArchive(archive);
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    // The archive held before is not released here but when other is destroyed.
    std::swap(archive_, other.archive_);
    return *this;
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) {
        // Drops the handle without writing anything back, which suits an archive opened read-only.
        zip_discard(archive_);
    }
}

std::uint64_t ZipArchive::entry_count() const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::optional<std::string> ZipArchive::name_at(std::uint64_t index) const {
    // The raw flag returns the name's bytes as stored. The lookups below use the same flag, so a
    // name from here finds its entry again.
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) {
        return std::nullopt;
    }
    return std::string(name);
}

std::expected<std::uint64_t, std::string> ZipArchive::declared_size(const std::string& name) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive_, name.c_str(), ZIP_FL_ENC_RAW, &stat) != 0) {
        return std::unexpected(archive_error(archive_));
    }
    // zip_stat can succeed without knowing every field; the valid bits tell which ones were
    // filled.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return std::unexpected(std::string("the entry declares no size"));
    }
    return stat.size;
}

std::expected<std::string, std::string> ZipArchive::read_text(const std::string& name) const {
    auto declared = declared_size(name);
    if (!declared) {
        return std::unexpected(declared.error());
    }
    std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen(archive_, name.c_str(), ZIP_FL_ENC_RAW));
    if (!entry) {
        return std::unexpected(archive_error(archive_));
    }
    // The declared size bounds what is held; one byte more proves the header wrong.
    std::string bytes;
    // Takes the whole declared size at once, so a caller with a size limit asks declared_size
    // before reading.
    bytes.resize(static_cast<std::size_t>(*declared));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // An entry of 100,000 bytes is asked for as 65,536 and then 34,464; a shorter read just
        // means another turn.
        const std::size_t want = std::min(kChunk, bytes.size() - filled);
        const zip_int64_t got = zip_fread(entry.get(), bytes.data() + filled, want);
        if (got < 0) {
            return std::unexpected(std::string(zip_file_strerror(entry.get())));
        }
        if (got == 0) {
            return std::unexpected(std::string("the entry ended before its declared size."));
        }
        filled += static_cast<std::size_t>(got);
    }
    char extra = 0;
    const zip_int64_t more = zip_fread(entry.get(), &extra, 1);
    if (more > 0) {
        return std::unexpected(std::string(kEntryLargerThanDeclared));
    }
    if (more < 0) {
        return std::unexpected(std::string(zip_file_strerror(entry.get())));
    }
    // Checked on the whole entry, since a chunk may end in the middle of a character.
    if (!text::is_valid_utf8(bytes)) {
        return std::unexpected(std::string("the entry is not valid UTF-8 text."));
    }
    return bytes;
}

}  // namespace wim_dax::reader
