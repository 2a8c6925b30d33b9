/*
 * Builds an archive in memory with libarchive, taking each entry's path, type, mode and link
 * target as given, so a test can describe unusual archives as plain data.
 */
#pragma once

// Gzip-compressed tar files made entry by entry, hostile ones included.

#include <archive.h>
#include <archive_entry.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace wim_dax::screen_context::ocr_models::test {

struct Entry {
    std::string path;
    mode_t type = AE_IFREG;  // 0: a hard link to `content`
    std::string content;     // a file's data, or a link's target
    mode_t mode = 0644;
};

// A gzip-compressed tar file of exactly these entries.
inline std::string make_archive(const std::vector<Entry>& entries) {
    std::string bytes;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // The filter and format must be set before opening. The address of `bytes` is handed to the
    // callback, which appends each block and returns its full size to report that everything was
    // written.
    archive_write_open(
        writer, &bytes, nullptr,
        [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
            return static_cast<la_ssize_t>(size);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, e.mode);
        // Type 0 skips both regular-file branches below, so a hard link carries its target but no
        // size and no data.
        if (e.type == 0) {  // a hard link
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
        } else {
            archive_entry_set_filetype(entry, e.type);
        }
        if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.content.c_str());
        }
        // The header stores the length ahead of the data, so the size must be set before the
        // header is written.
        if (e.type == AE_IFREG) {
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(writer, entry);
        if (e.type == AE_IFREG) {
            archive_write_data(writer, e.content.data(), e.content.size());
        }
        archive_entry_free(entry);
    }
    // Closing flushes the compressed remainder through the callback; `bytes` is complete only
    // after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return bytes;
}

}  // namespace wim_dax::screen_context::ocr_models::test
