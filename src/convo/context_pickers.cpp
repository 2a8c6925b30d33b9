// Attaching picked files and folders to a session. The dialogs are shown without the session
// lock; the lock is taken once per attached item.
#include <fmt/core.h>

#include "convo/context_files.h"
#include "convo/convo_controller.h"
#include "platform/dialogs/headless_dialogs.h"
#include "platform/text/utf8.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;

std::expected<std::optional<std::vector<dialogs::PickedLocation>>, std::string> show_picker(
    const std::shared_ptr<dialogs::Dialogs>& dialogs, const dialogs::FileDialogOptions& options) {
    if (!dialogs) {
        return std::unexpected(std::string(dialogs::kNoDisplay));
    }
    return dialogs->pick(options);
}

std::expected<fs::path, std::string> local_path(const dialogs::PickedLocation& location) {
    if (const auto* path = std::get_if<fs::path>(&location)) {
        return *path;
    }
    return std::unexpected(
        fmt::format("{} is not a local file", std::get<dialogs::RemoteLocation>(location).uri));
}

}  // namespace

std::expected<std::vector<ConvoContextItem>, std::string> ConvoController::pick_files_context(
    const std::string& session_id) {
    auto picked = show_picker(services_.dialogs, {.title = "Attach files", .multiple = true});
    if (!picked) {
        return std::unexpected(fmt::format("Failed to open file picker: {}", picked.error()));
    }
    std::vector<ConvoContextItem> attached;
    if (!*picked) {
        return attached;
    }
    for (const auto& location : **picked) {
        auto path = local_path(location);
        if (!path) {
            return std::unexpected(
                fmt::format("Selected file path is not readable: {}", path.error()));
        }
        auto text = read_context_file(*path);
        if (!text) {
            return std::unexpected(text.error());
        }
        auto item =
            add_context_item(session_id, context_file_label(*path), "file", std::move(*text));
        if (!item) {
            return std::unexpected(item.error());
        }
        attached.push_back(std::move(*item));
    }
    return attached;
}

std::expected<std::vector<ConvoContextItem>, std::string> ConvoController::pick_folder_context(
    const std::string& session_id) {
    auto picked = show_picker(services_.dialogs, {.title = "Attach folder", .folders = true});
    if (!picked) {
        return std::unexpected(fmt::format("Failed to open folder picker: {}", picked.error()));
    }
    std::vector<ConvoContextItem> attached;
    if (!*picked || (*picked)->empty()) {
        return attached;
    }
    auto folder = local_path((*picked)->front());
    if (!folder) {
        return std::unexpected(
            fmt::format("Selected folder path is not readable: {}", folder.error()));
    }
    const std::string folder_text = text::utf8_lossy(folder->native());
    std::error_code error;
    if (!fs::is_directory(*folder, error)) {
        return std::unexpected(fmt::format("Not a directory: {}", folder_text));
    }
    for (auto& file : collect_folder_files(folder_text)) {
        auto item = add_context_item(session_id, std::move(file.relative_path), "folder",
                                     std::move(file.text));
        if (!item) {
            return std::unexpected(item.error());
        }
        attached.push_back(std::move(*item));
    }
    return attached;
}

}  // namespace wim_dax::convo
