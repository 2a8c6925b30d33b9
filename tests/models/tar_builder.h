/*
 * Turns a list of entry descriptions into one gzip-compressed tar in libarchive's restricted pax
 * format. A description holds a kind and the fields that some kinds use, and the writer walks the
 * list in order, so entry order in the archive is list order. Names and link targets are handed to
 * libarchive without any check here, which is what lets a test describe a hostile entry.
 */
#pragma once

// Writes small gzip-compressed tar files for tests, hostile entries included.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace wim_dax::models::testing {

struct TarEntry {
    enum class Kind { File, Folder, Symlink, Hardlink, Device, Fifo };
    std::string path;
    Kind kind = Kind::File;
    std::string data;    // file contents
    std::string target;  // link target
    int mode = 0644;
};

inline void write_tar_gz(const std::filesystem::path& file, const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    // Filter and format have to be chosen before the archive is opened.
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_filename(writer, file.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error(archive_error_string(writer));
    }
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, item.mode);
        // A constant time keeps the entry headers independent of the clock.
        archive_entry_set_mtime(entry, 1'700'000'000, 0);
        switch (item.kind) {
            case TarEntry::Kind::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                // The tar header comes before the contents and states their length, so the size
                // must be known here.
                archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
                break;
            case TarEntry::Kind::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case TarEntry::Kind::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, item.target.c_str());
                break;
            case TarEntry::Kind::Hardlink:
                // A hard link is a regular file with a link target; it gets no size, and its data
                // field is ignored.
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, item.target.c_str());
                break;
            case TarEntry::Kind::Device:
                // The node exists only as a header in the archive, so writing it needs no special
                // rights.
                archive_entry_set_filetype(entry, AE_IFCHR);
                archive_entry_set_rdev(entry, makedev(1, 3));
                break;
            case TarEntry::Kind::Fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(writer, entry);
        // An empty file is complete with its header alone.
        if (item.kind == TarEntry::Kind::File && !item.data.empty()) {
            archive_write_data(writer, item.data.data(), item.data.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the end-of-archive marker and finishes the gzip stream.
    archive_write_close(writer);
    archive_write_free(writer);
}

}  // namespace wim_dax::models::testing
