#include "commands/external_storage/external_storage_commands.h"

#include <future>
#include <variant>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "models/external_model_storage.h"
#include "models/external_storage_refresh.h"
#include "platform/dialogs/headless_dialogs.h"
#include "platform/text/utf8.h"
#include "settings/settings_copy.h"

namespace wim_dax::commands::external_storage {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::no_argument;
using Answer = std::expected<nlohmann::ordered_json, std::string>;

// The picker's choice, from a job of the blocking pool so that no runtime worker waits.
dialogs::PickResult pick_on_blocking_pool(const ExternalStorageServices& services) {
    const auto runtime = services.runtime.lock();
    auto promise = std::make_shared<std::promise<dialogs::PickResult>>();
    auto answer = promise->get_future();
    const auto job = [dialogs = services.dialogs, promise] {
        try {
            promise->set_value(
                dialogs->pick({.title = std::string(kPickerTitle), .folders = true}));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    };
    if (!runtime || !runtime->spawn_blocking(job)) {
        return std::unexpected(std::string("the task runtime has stopped."));
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the picker job ended without an answer."));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

Answer as_json(const Status& status) {
    return models::to_json(status);
}

Answer as_json(const std::expected<Status, std::string>& status) {
    if (!status) {
        return std::unexpected(status.error());
    }
    return models::to_json(*status);
}

}  // namespace

Status get_external_model_storage_status(const ExternalStorageServices& services) {
    return models::install_external_model_storage_status(
        *settings::read_copy(*services.storage.settings));
}

std::expected<Status, std::string> pick_external_model_storage_dir(
    const ExternalStorageServices& services) {
    const auto picked = pick_on_blocking_pool(services);
    if (!picked) {
        return std::unexpected("Failed to open folder picker: " + picked.error());
    }
    if (!*picked || (*picked)->empty()) {
        return core::model_storage_roots().status;
    }
    const auto& location = (*picked)->front();
    if (const auto* remote = std::get_if<dialogs::RemoteLocation>(&location)) {
        return std::unexpected(fmt::format(
            "Selected folder path is not readable: {} is not a folder on this computer.",
            remote->uri));
    }
    const auto& folder = std::get<std::filesystem::path>(location);
    return models::set_external_model_storage_path(services.storage,
                                                   text::utf8_lossy(folder.native()));
}

std::expected<void, std::string> open_external_model_storage_dir(
    const ExternalStorageServices& services) {
    const Status stored = core::model_storage_roots().status;
    const auto folder = stored.resolved_path ? stored.resolved_path : stored.configured_path;
    if (!folder) {
        return std::unexpected("No external model folder is connected.");
    }
    if (auto opened = services.opener->open_path(*folder); !opened) {
        return std::unexpected("Failed to open external model folder: " + opened.error());
    }
    return {};
}

std::expected<void, std::string> register_external_storage_commands(
    platform::CommandDispatcher& dispatcher, ExternalStorageServices services) {
    // An application started without the shell's services answers as a headless one.
    if (!services.dialogs) {
        services.dialogs = std::make_shared<dialogs::HeadlessDialogs>();
    }
    if (!services.opener) {
        services.opener = std::make_shared<opener::HeadlessOpener>();
    }
    auto s = std::make_shared<const ExternalStorageServices>(std::move(services));
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::get_external_model_storage_status>(
                [s] { return as_json(get_external_model_storage_status(*s)); }),
            // The pages learn of a disconnection from its event; there is nothing to fetch.
            no_argument<declared::get_external_model_storage_disconnect_event>(
                [] { return Answer(nlohmann::ordered_json(nullptr)); }),
            no_argument<declared::refresh_external_model_storage>(
                [s] { return as_json(models::refresh_external_storage_state(s->storage)); }),
            no_argument<declared::pick_external_model_storage_dir>(
                [s] { return as_json(pick_external_model_storage_dir(*s)); }),
            no_argument<declared::open_external_model_storage_dir>(
                [s] { return open_external_model_storage_dir(*s); }),
        });
}

}  // namespace wim_dax::commands::external_storage
