#include "tts/tree_copy.h"

namespace wim_dax::tts {

namespace fs = std::filesystem;

std::expected<void, std::string> copy_dir_recursive(const fs::path& source,
                                                    const fs::path& destination) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        return std::unexpected(error.message());
    }
    fs::directory_iterator it(source, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::unexpected(error.message());
        }
        const auto to = destination / it->path().filename();
        const auto own_type = it->symlink_status(error);
        if (error) {
            return std::unexpected(error.message());
        }
        if (fs::is_directory(own_type)) {
            if (auto copied = copy_dir_recursive(it->path(), to); !copied) {
                return copied;
            }
            continue;
        }
        fs::create_directories(to.parent_path(), error);
        if (!error) {
            fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing, error);
        }
        if (error) {
            return std::unexpected(error.message());
        }
    }
    return {};
}

}  // namespace wim_dax::tts
