/*
 * Lists the stored Reader documents and removes one document together with its cache file and
 * audio folder. Each operation is a blocking job plus a wrapper that hands the job to
 * tasks::run_blocking. The jobs share the library file and touch it only while holding
 * reader_library_mutex. Removal drops the library entry first and then deletes the files named
 * after the id.
 */
#include "reader/reader_library_commands.h"

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/storage/storage_paths.h"
#include "platform/tasks/blocking_call.h"
#include "reader/reader_library.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> reader_library_dir() {
    auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve Reader library directory: " + data.error());
    }
    return *data / "reader";
}

// The library without the id's entries; a library that does not read is left as it is for the
// next store to set aside.
std::expected<void, std::string> drop_library_entries(const fs::path& folder, std::string_view id) {
    // The lock spans both the read and the write, so an entry stored in between is not lost. It is
    // not recursive: callers must not already hold it.
    std::lock_guard lock(reader_library_mutex());
    auto library = read_reader_library(folder);
    if (!library) {
        return {};
    }
    // Every entry with this id goes, duplicates included; an id that matches none is no error, and
    // the same list is written back.
    std::erase_if(library->documents, [&](const auto& entry) { return entry.id == id; });
    return write_reader_library(folder, library->documents);
}

}  // namespace

std::expected<std::vector<ReaderStoredDocument>, std::string> list_reader_documents_job() {
    const auto folder = reader_library_dir();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    std::lock_guard lock(reader_library_mutex());
    auto library = read_reader_library(*folder);
    if (!library) {
        return std::vector<ReaderStoredDocument>{};
    }
    return std::move(library->documents);
}

std::expected<void, std::string> remove_reader_document_job(std::string_view id) {
    const auto folder = reader_library_dir();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Checked before the id becomes part of a path. An empty id would turn the audio path below
    // into the whole audio-cache folder, and one like "../x" would lead remove_all outside it.
    if (!is_reader_document_id(id)) {
        return std::unexpected(std::string("Invalid Reader document id."));
    }
    // If a delete below fails, the entry is already gone, but a second call with the same id still
    // reaches the leftover files.
    if (auto dropped = drop_library_entries(*folder, id); !dropped) {
        return dropped;
    }
    std::error_code error;
    const fs::path cache = reader_document_cache_path(*folder, id);
    if (fs::is_regular_file(cache, error)) {
        fs::remove(cache, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to remove Reader document cache '{}': {}",
                                               cache.string(), error.message()));
        }
    }
    const fs::path audio = *folder / "audio-cache" / std::string(id);
    if (fs::is_directory(audio, error)) {
        fs::remove_all(audio, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to remove Reader audio cache '{}': {}",
                                               audio.string(), error.message()));
        }
    }
    return {};
}

std::expected<std::vector<ReaderStoredDocument>, std::string> list_reader_documents(
    tasks::TaskRuntime* runtime) {
    auto outcome = tasks::run_blocking(runtime, [] { return list_reader_documents_job(); });
    if (!outcome) {
        return std::unexpected("Reader library task failed: " + outcome.error());
    }
    return std::move(*outcome);
}

std::expected<void, std::string> remove_reader_document(tasks::TaskRuntime* runtime,
                                                        std::string id) {
    // The closure owns the string, since the job takes only a view of it.
    auto outcome = tasks::run_blocking(
        runtime, [id = std::move(id)] { return remove_reader_document_job(id); });
    if (!outcome) {
        return std::unexpected("Reader remove task failed: " + outcome.error());
    }
    return *outcome;
}

}  // namespace wim_dax::reader
