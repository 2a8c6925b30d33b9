#include "platform/file_access/tree_copy.h"

#include <system_error>

#include "platform/text/utf8.h"

namespace wim_dax::file_access {
namespace {

namespace fs = std::filesystem;

std::string failure(std::string_view what, const fs::path& path, const std::error_code& error) {
    return std::string(what) + " '" + text::utf8_lossy(path.native()) + "': " + error.message();
}

std::expected<std::uint64_t, std::string> copy_one_file(const fs::path& source,
                                                        const fs::path& destination) {
    std::error_code error;
    if (const auto parent = destination.parent_path(); !parent.empty()) {
        fs::create_directories(parent, error);
        if (error) {
            return std::unexpected(failure("Failed to create", parent, error));
        }
    }
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
    const std::uint64_t size = error ? 0 : fs::file_size(destination, error);
    if (error) {
        return std::unexpected(failure("Failed to copy", source, error));
    }
    return size;
}

std::expected<std::uint64_t, std::string> copy_folder(const fs::path& source,
                                                      const fs::path& destination,
                                                      TreeCopy options);

// One entry of a folder being copied: a folder is copied whole, a link as `options` say.
std::expected<std::uint64_t, std::string> copy_entry(const fs::directory_entry& entry,
                                                     const fs::path& destination,
                                                     TreeCopy options) {
    const fs::path name = entry.path().filename();
    if (options.skip_hidden && name.native().starts_with('.')) {
        return 0;
    }
    std::error_code error;
    const auto own = entry.symlink_status(error);
    if (error) {
        return std::unexpected(failure("Failed to inspect", entry.path(), error));
    }
    if (fs::is_symlink(own) && options.skip_links) {
        return 0;
    }
    if (fs::is_directory(own)) {
        return copy_folder(entry.path(), destination / name, options);
    }
    return copy_one_file(entry.path(), destination / name);
}

std::expected<std::uint64_t, std::string> copy_folder(const fs::path& source,
                                                      const fs::path& destination,
                                                      TreeCopy options) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        return std::unexpected(failure("Failed to create", destination, error));
    }
    fs::directory_iterator entries(source, error);
    if (error) {
        return std::unexpected(failure("Failed to read", source, error));
    }
    std::uint64_t copied = 0;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        auto bytes = copy_entry(*entries, destination, options);
        if (!bytes) {
            return bytes;
        }
        copied += *bytes;
    }
    if (error) {
        return std::unexpected(failure("Failed to read", source, error));
    }
    return copied;
}

}  // namespace

std::expected<std::uint64_t, std::string> copy_tree(const fs::path& source,
                                                    const fs::path& destination, TreeCopy options) {
    std::error_code error;
    const auto status = fs::status(source, error);
    if (error || !fs::exists(status)) {
        return std::unexpected("Source path '" + text::utf8_lossy(source.native()) +
                               "' does not exist.");
    }
    if (fs::is_directory(status)) {
        return copy_folder(source, destination, options);
    }
    return copy_one_file(source, destination);
}

}  // namespace wim_dax::file_access
