/*
 * Manages the list of watched folders in the settings and queues files already inside them for
 * transcription. Edits go through change_folders, which updates the stored list and then asks the
 * watch manager to reload. Commands that work on files first fetch the folder through
 * existing_folder, which repeats the folder check made when it was added. Handlers wrapped in
 * with_manager refuse to run without the manager; the two listings work without it.
 */
#include "commands/file_transcription/watch_folder_commands.h"

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_arguments.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/file_transcription/watch_folder_files.h"
#include "file_transcription/media_paths.h"
#include "file_transcription/watch_folder_trust.h"
#include "file_transcription/watched_recording.h"
#include "platform/random/random.h"
#include "settings/field/watch_folders.h"
#include "settings/record_fields.h"

namespace wim_dax::commands::file_transcription {

namespace declared = command_frame::declarations;
namespace frame = command_frame::settings_frame;

namespace {

namespace fs = std::filesystem;
namespace transcription = wim_dax::file_transcription;
using command_frame::settings_frame::decode_argument;
using settings::WatchFolderConfig;
using settings::WatchFolderOutputFormat;
using Json = nlohmann::ordered_json;
using Services = WatchFolderCommandServices;
// Failures are plain text meant for the caller, the same error type that the handlers return.
template <typename T>
using Result = std::expected<T, std::string>;

// The error_code overload does not throw, so an unreadable or vanished path simply counts as not
// being a folder.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

std::string not_found(std::string_view id) {
    return fmt::format("watch folder {} not found", id);
}

// A change of the stored folders, then the reload; a refusal writes nothing.
Result<void> change_folders(
    const Services& s, const std::function<Result<void>(std::vector<WatchFolderConfig>&)>& change) {
    // The callback edits the list inside the settings update, so its lookups and its change act on
    // the same list. Returning an error from it abandons the update.
    auto changed = s.settings->try_update_settings([&](settings::AppSettings& settings) {
        return change(settings::field::watch_folders(settings));
    });
    // Reached after the update, so the reload can pick up the new list; a refused change does not
    // disturb the watcher.
    if (changed && s.manager) {
        s.manager->request_reload();
    }
    return changed;
}

Result<Json> list_watch_folders(const Services& s) {
    // Starts as an explicit array so that having no folders gives [] and not null.
    Json out = Json::array();
    // The loop variable is a copy on purpose: `missing` is worked out afresh for the answer and is
    // not written back to the settings.
    for (auto folder : settings::field::watch_folders(*s.settings)) {
        folder.missing = !is_folder(folder.path);
        out.push_back(*bindings::write_json_value(folder));
    }
    return out;
}

Result<Json> add_watch_folder(const Services& s, std::string path, WatchFolderOutputFormat format,
                              bool delete_after) {
    // Runs before the settings are touched, and its own message is returned to the page.
    if (auto trusted = transcription::check_watch_folder(path); !trusted) {
        return std::unexpected(trusted.error());
    }
    WatchFolderConfig added{.id = random::uuid_v4(),
                            .path = path,
                            .output_format = format,
                            .missing = false,
                            .delete_after = delete_after,
                            .enabled = true};
    auto stored = change_folders(s, [&](std::vector<WatchFolderConfig>& folders) -> Result<void> {
        // The search for a duplicate sits inside the update so that it sees the very list being
        // extended. Paths are compared as exact text.
        if (std::ranges::any_of(folders, [&](const auto& f) { return f.path == path; })) {
            return std::unexpected(fmt::format("'{}' is already being watched", path));
        }
        // Stored as a copy because `added`, with its newly made id, is also the command's answer.
        folders.push_back(added);
        return {};
    });
    if (!stored) {
        return std::unexpected(stored.error());
    }
    return *bindings::write_json_value(added);
}

Result<void> remove_watch_folder(const Services& s, const std::string& id) {
    return change_folders(s, [&](std::vector<WatchFolderConfig>& folders) -> Result<void> {
        // erase_if returns how many entries it removed; zero means the id is unknown, and the
        // error keeps the settings from being written.
        if (std::erase_if(folders, [&](const auto& f) { return f.id == id; }) == 0) {
            return std::unexpected(not_found(id));
        }
        return {};
    });
}

// Changes the first folder with the id.
Result<void> change_first(const Services& s, const std::string& id,
                          const std::function<Result<void>(WatchFolderConfig&)>& change) {
    // `change` gets a reference into the list being updated, so it edits the entry in place, and
    // an error from it refuses the whole update just as an unknown id does.
    return change_folders(s, [&](std::vector<WatchFolderConfig>& folders) -> Result<void> {
        const auto found = std::ranges::find_if(folders, [&](const auto& f) { return f.id == id; });
        if (found == folders.end()) {
            return std::unexpected(not_found(id));
        }
        return change(*found);
    });
}

// Watching a folder again is choosing it again: it is checked as when it was added.
Result<void> enable(WatchFolderConfig& folder, bool enabled) {
    // Switching off skips the check, so a folder that has since been deleted or no longer passes
    // can still be disabled.
    if (enabled) {
        if (auto trusted = transcription::check_watch_folder(folder.path); !trusted) {
            return trusted;
        }
    }
    folder.enabled = enabled;
    return {};
}

// Returns a copy, so the caller can work on it outside the settings. A known id whose folder fails
// the check gets the check's message, not "not found". The enabled flag is not consulted, so files
// of a paused folder can be listed and queued too.
Result<WatchFolderConfig> existing_folder(const Services& s, const std::string& id) {
    for (const auto& folder : settings::field::watch_folders(*s.settings)) {
        if (folder.id == id) {
            if (auto trusted = transcription::check_watch_folder(folder.path); !trusted) {
                return std::unexpected(trusted.error());
            }
            return folder;
        }
    }
    return std::unexpected(not_found(id));
}

Result<Json> list_watch_folder_files(const Services& s, const std::string& id) {
    auto folder = existing_folder(s, id);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // An empty folder is answered with [], as in list_watch_folders.
    Json out = Json::array();
    for (const auto& file : list_media_files(*folder)) {
        out.push_back(existing_file_json(file));
    }
    return out;
}

// One requested file, when it is a recording of the folder.
Result<fs::path> admitted_path(const std::string& given, const WatchFolderConfig& folder) {
    // A value here is the reason for refusing the path, so an empty optional means it may go on to
    // the next checks.
    if (const auto reason = transcription::passed_over_reason(folder.path, given)) {
        return std::unexpected(*reason);
    }
    std::error_code ec;
    if (!fs::is_regular_file(given, ec) || ec) {
        return std::unexpected(fmt::format("'{}' no longer exists", given));
    }
    if (!transcription::is_supported_media_path(given)) {
        return std::unexpected(fmt::format("'{}' is not a supported audio/video file", given));
    }
    // Tidies the path by its text alone, without looking at the disk: "/rec/a/../b.wav" becomes
    // "/rec/b.wav".
    return fs::path(given).lexically_normal();
}

Result<std::uint32_t> transcribe_watch_folder_files(const Services& s, const std::string& id,
                                                    const std::vector<std::string>& paths) {
    auto folder = existing_folder(s, id);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Files are gathered first and queued together afterwards, so one refused path stops the
    // request before anything has been queued.
    std::vector<fs::path> admitted;
    for (const auto& given : paths) {
        auto path = admitted_path(given, *folder);
        if (!path) {
            return std::unexpected(path.error());
        }
        admitted.push_back(std::move(*path));
    }
    // The manager is dereferenced without a test here; with_manager, applied at registration, is
    // what guarantees it. The number that queue_files returns is narrowed to 32 bits for the
    // answer.
    return static_cast<std::uint32_t>(s.manager->queue_files(*folder, admitted));
}

// The command needs the manager state as well.
frame::CommandEntry with_manager(std::shared_ptr<const Services> services,
                                 frame::CommandEntry entry) {
    // The captures take the name and the old handler out of `entry` before the assignment puts the
    // wrapper in its place. The manager is tested before `run` decodes any argument, so a missing
    // manager is reported ahead of a bad argument.
    entry.second = [command = entry.first, services,
                    run = std::move(entry.second)](const platform::CommandCall& call) {
        if (!services->manager) {
            return platform::CommandResult(
                std::unexpected(frame::state_not_managed(command, "watchManager")));
        }
        return run(call);
    };
    return entry;
}

}  // namespace

std::expected<void, std::string> register_watch_folder_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const Services> services) {
    using frame::command_answer;
    // A short alias for the captures below. Capturing a reference by value copies what it refers
    // to, so each [s] holds its own shared pointer and not a reference to this parameter.
    const auto& s = services;
    frame::CommandTable table;
    // Not wrapped in with_manager: listing reads just the settings and the disk, so it works when
    // no manager exists.
    table.push_back(
        frame::no_argument<declared::list_watch_folders>([s] { return list_watch_folders(*s); }));
    table.push_back(with_manager(
        s,
        frame::declared_entry<declared::add_watch_folder>([s](const platform::CommandCall& call) {
            const auto c = declared::add_watch_folder.name;
            // Arguments are decoded one after another and the first failure is returned, so the
            // folder list is not touched until all three are valid.
            auto path = decode_argument<std::string>(c, call.arguments, "path");
            if (!path) {
                return platform::CommandResult(std::unexpected(path.error()));
            }
            auto format =
                decode_argument<WatchFolderOutputFormat>(c, call.arguments, "outputFormat");
            if (!format) {
                return platform::CommandResult(std::unexpected(format.error()));
            }
            auto delete_after = decode_argument<bool>(c, call.arguments, "deleteAfter");
            if (!delete_after) {
                return platform::CommandResult(std::unexpected(delete_after.error()));
            }
            return command_answer(add_watch_folder(*s, *path, *format, *delete_after));
        })));
    // Also left unwrapped, since looking through a folder queues nothing.
    table.push_back(frame::one_argument<declared::list_watch_folder_files, std::string>(
        [s](std::string id) { return list_watch_folder_files(*s, id); }));
    table.push_back(with_manager(s, frame::two_arguments<declared::transcribe_watch_folder_files,
                                                         std::string, std::vector<std::string>>(
                                        [s](std::string id, std::vector<std::string> paths) {
                                            return transcribe_watch_folder_files(*s, id, paths);
                                        })));
    table.push_back(
        with_manager(s, frame::one_argument<declared::remove_watch_folder, std::string>(
                            [s](std::string id) { return remove_watch_folder(*s, id); })));
    table.push_back(with_manager(
        s, frame::two_arguments<declared::set_watch_folder_enabled, std::string, bool>(
               [s](std::string id, bool enabled) {
                   // The flag is captured by value, and enable() decides inside the settings
                   // update whether the folder may be switched on.
                   return change_first(*s, id, [enabled](auto& f) { return enable(f, enabled); });
               })));
    table.push_back(with_manager(s, frame::two_arguments<declared::update_watch_folder_format,
                                                         std::string, WatchFolderOutputFormat>(
                                        [s](std::string id, WatchFolderOutputFormat format) {
                                            // Changing the format does not check the folder, so it
                                            // also works for one that is currently missing; the
                                            // reload that follows tells the manager to take up the
                                            // new format.
                                            return change_first(*s, id,
                                                                [format](auto& f) -> Result<void> {
                                                                    f.output_format = format;
                                                                    return {};
                                                                });
                                        })));
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::commands::file_transcription
