#include "tts/install/staging_folder.h"

#include <fmt/core.h>

#include "platform/random/random.h"
#include "platform/text/utf8.h"

namespace wim_dax::tts::install {
namespace {

namespace fs = std::filesystem;

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && text::is_valid_utf8(name);
}

}  // namespace

fs::path staging_dir_for(const fs::path& install_dir) {
    const std::string name = install_dir.filename().string();
    return install_dir.parent_path() / fmt::format(".staging-{}-{}",
                                                   is_plain_name(name) ? name : "tts-model",
                                                   random::uuid_v4());
}

std::expected<void, std::string> replace_install_dir(const fs::path& staging,
                                                     const fs::path& install_dir,
                                                     std::string_view label,
                                                     std::string_view clear_failure) {
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(install_dir, error));
    if (!error && exists) {
        fs::remove_all(install_dir, error);
        if (error) {
            return std::unexpected(
                fmt::format(fmt::runtime(clear_failure), label, error.message()));
        }
    }
    fs::rename(staging, install_dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to install {} ({} -> {}): {}", label,
                                           staging.string(), install_dir.string(),
                                           error.message()));
    }
    return {};
}

void discard_staging_dir(const fs::path& staging) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
}

}  // namespace wim_dax::tts::install
