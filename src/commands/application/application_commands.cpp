/*
 * Puts the application-wide commands on the dispatcher as a table of handlers over one
 * `ApplicationServices`. The folder commands share two helpers driven by a `Folder` record, which
 * pairs a path lookup with the sentence for each step that can fail. The other handlers forward to
 * the services, read the settings, report the desktop routes or write to the log. Handlers that
 * need the services keep a reference to them, not a copy, so the caller's object has to stay alive
 * while commands can arrive.
 */
#include "commands/application/application_commands.h"

#include <filesystem>
#include <string_view>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "core/storage/storage_paths.h"
#include "platform/log/file_log_level.h"
#include "platform/log/log.h"
#include "platform/session/routes.h"
#include "platform/text/utf8.h"
#include "settings/field/log_level.h"
#include "settings/field/update_checks_enabled.h"
#include "settings/settings_copy.h"
#include "settings/settings_writer.h"

namespace wim_dax::commands::application {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::no_argument;
using Result = std::expected<void, std::string>;
using Text = std::expected<std::string, std::string>;

// The texts of one folder the commands open.
struct Folder {
    // A plain function pointer, which lets the records below be constexpr.
    std::expected<std::filesystem::path, std::string> (*resolve)();
    // This text and the two after it hold one `{}` for the error of their step. They reach fmt as
    // run-time strings, so a second placeholder would compile and then throw `fmt::format_error`
    // when the step fails.
    const char* lookup_failed;
    const char* create_failed;
    const char* open_failed;
};

// Only composes the path; the folder itself is made later, by `open_folder`. A failed lookup
// passes through unchanged and gets its sentence from the `Folder` record.
std::expected<std::filesystem::path, std::string> recordings_dir() {
    auto data = core::app_data_dir();
    if (!data) {
        return data;
    }
    return *data / "recordings";
}

// The lookup text speaks of the app data directory because that is the part of `recordings_dir`
// that can fail.
constexpr Folder kRecordings{recordings_dir, "Failed to get app data directory: {}",
                             "Failed to create recordings folder: {}",
                             "Failed to open recordings folder: {}"};
constexpr Folder kLogs{core::app_log_dir, "Failed to get log directory: {}",
                       "Failed to create log directory: {}", "Failed to open log directory: {}"};
constexpr Folder kAppData{core::app_data_dir, "Failed to get app data directory: {}",
                          "Failed to create app data directory: {}",
                          "Failed to open app data directory: {}"};

// Answers the path without creating the folder, so the page may be told of a directory that does
// not exist yet.
Text folder_path(const Folder& folder) {
    auto path = folder.resolve();
    if (!path) {
        return std::unexpected(fmt::format(fmt::runtime(folder.lookup_failed), path.error()));
    }
    return text::utf8_lossy(path->string());
}

// Resolve, create with its missing parents, open; the first failure ends it.
Result open_folder(const ApplicationServices& services, const Folder& folder) {
    auto path = folder.resolve();
    if (!path) {
        return std::unexpected(fmt::format(fmt::runtime(folder.lookup_failed), path.error()));
    }
    // Private to this user, as every folder of the data directory.
    if (auto created = core::ensure_dir(*path); !created) {
        return std::unexpected(fmt::format(fmt::runtime(folder.create_failed), created.error()));
    }
    // Opening comes after `ensure_dir`, so a folder that was never used can still be shown.
    auto opened = services.opener.open_path(*path);
    if (!opened) {
        return std::unexpected(fmt::format(fmt::runtime(folder.open_failed), opened.error()));
    }
    return {};
}

Result trigger_update_check(const ApplicationServices& services) {
    // With checks turned off the command still answers success and emits nothing; the caller
    // cannot tell this from a check that was announced.
    if (!settings::field::update_checks_enabled(services.settings)) {
        return {};
    }
    // The event carries a JSON null. A failed emit is the command's answer here, whereas
    // `announce_setting_change` drops it.
    return services.events.emit("check-for-updates", nullptr);
}

// A page's own failure, in the user's log: one line of at most 4000 bytes, its control
// characters shown as spaces so that it cannot forge another line.
Result log_page_error(std::string_view window, const std::string& message) {
    constexpr std::size_t kLimit = 4000;
    // The cut counts bytes and may fall inside a multi-byte character, so the conversion has to
    // come after it to see the broken tail. A shorter message is taken whole.
    std::string line = text::utf8_lossy(std::string_view(message).substr(0, kLimit));
    for (char& c : line) {
        // The cast matters where `char` is signed: the bytes of a multi-byte UTF-8 character would
        // be negative there, hence below 0x20, and turn into spaces. For example 0xC3 is -61 as a
        // signed char but 195 after the cast, so it stays, while a newline (0x0A) is replaced.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    // The line is passed as an argument and not as the format, so braces in a page's message are
    // printed as they are.
    log::error("page", "Window '{}': {}", window, line);
    return {};
}

Result set_log_level(const ApplicationServices& services, settings::LogLevel level) {
    // The running filter changes before the settings are written, so the new level applies at once
    // and stays in effect even when the write fails and the command answers an error.
    log::file_log_level.store(file_log_filter(level));
    return command_frame::settings_frame::update_settings(
        services.settings,
        [level](settings::AppSettings& s) { settings::field::log_level(s) = level; });
}

}  // namespace

// Maps the stored enum to the log's own level by name, case by case, so the two enums need not
// share numeric values. The switch has no default, which lets compilers warn when a new level is
// left out.
std::uint8_t file_log_filter(settings::LogLevel level) {
    switch (level) {
        case settings::LogLevel::Trace:
            return static_cast<std::uint8_t>(log::Level::Trace);
        case settings::LogLevel::Debug:
            return static_cast<std::uint8_t>(log::Level::Debug);
        case settings::LogLevel::Info:
            return static_cast<std::uint8_t>(log::Level::Info);
        case settings::LogLevel::Warn:
            return static_cast<std::uint8_t>(log::Level::Warn);
        case settings::LogLevel::Error:
            return static_cast<std::uint8_t>(log::Level::Error);
    }
    // Reached only by a value outside the named levels, such as one made by a cast; it filters as
    // Debug.
    return static_cast<std::uint8_t>(log::Level::Debug);
}

// The desktop session and the route each text delivery service takes in it, by name.
// The session's routes, with the desktop portal's names where it serves in their place.
nlohmann::ordered_json desktop_routes(const ApplicationServices& s) {
    namespace session = platform::session;
    const session::Session& current = session::current_session();
    const session::Routes& routes = session::current_routes();
    // An empty `portal_serves` yields a record with its flags all false, so the session's own
    // routes are reported.
    const DesktopPortalServes portal = s.portal_serves ? s.portal_serves() : DesktopPortalServes{};
    // The route parameter is `auto` so that one lambda can serve the clipboard, key and shortcut
    // routes. With `portal.clipboard` true the answer is "portal-clipboard" whatever
    // `routes.clipboard` says; with false it is that route's name.
    const auto named = [](bool by_portal, std::string_view portal_name, auto route) {
        return std::string(by_portal ? portal_name : session::route_name(route));
    };
    // A braced list of pairs that each start with a string becomes a JSON object, and
    // `ordered_json` keeps the keys in the order written here. `front_app` has no portal flag, so
    // it is named straight from the routes.
    return {{"session", session::session_kind_name(current.kind)},
            {"compositor", current.compositor},
            {"compositor_family", session::compositor_family_name(current.family)},
            {"clipboard", named(portal.clipboard, "portal-clipboard", routes.clipboard)},
            {"keys", named(portal.keys, "portal-remote-desktop", routes.keys)},
            {"shortcuts", named(portal.shortcuts, "portal-global-shortcuts", routes.shortcuts)},
            {"front_app", session::route_name(routes.front_app)},
            {"probe_error", current.probe_error}};
}

std::expected<void, std::string> register_application_commands(
    platform::CommandDispatcher& dispatcher, const ApplicationServices& services) {
    // A lambda that captures this reference by reference refers to the caller's object and not to
    // a local of this function, so the handlers remain valid after the return for as long as that
    // object lives.
    const auto& s = services;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::trigger_update_check>([&s] { return trigger_update_check(s); }),
            no_argument<declared::show_main_window_command>([&s] {
                // The service only posts the request, so success means that it was passed on, not
                // that the window is visible.
                s.show_main_window();
                return Result();
            }),
            no_argument<declared::cancel_operation>([&s] {
                s.cancel_operation();
                return Result();
            }),
            no_argument<declared::get_app_dir_path>([] { return folder_path(kAppData); }),
            no_argument<declared::get_app_settings>([&s] {
                return settings::settings_to_json_value(*settings::read_copy(s.settings));
            }),
            no_argument<declared::get_default_settings>(
                [] { return settings::default_settings_json_value(); }),
            no_argument<declared::get_settings_notices>([&s] {
                return std::expected<std::vector<std::string>, std::string>(s.settings.notices());
            }),
            no_argument<declared::get_log_dir_path>([] { return folder_path(kLogs); }),
            command_frame::settings_frame::declared_entry<declared::get_desktop_routes>(
                [&s](const platform::CommandCall&) {
                    return platform::CommandResult(desktop_routes(s));
                }),
            command_frame::settings_frame::one_argument<declared::set_log_level,
                                                        settings::LogLevel>(
                [&s](settings::LogLevel level) { return set_log_level(s, level); }),
            no_argument<declared::open_recordings_folder>(
                [&s] { return open_folder(s, kRecordings); }),
            no_argument<declared::open_log_dir>([&s] { return open_folder(s, kLogs); }),
            no_argument<declared::open_app_data_dir>([&s] { return open_folder(s, kAppData); }),
            command_frame::settings_frame::declared_entry<declared::log_page_error>(
                [](const platform::CommandCall& call) {
                    // This entry takes the whole call because it needs the calling window besides
                    // the argument; a message that cannot be decoded answers the decoding error
                    // and logs nothing.
                    auto message = command_frame::settings_frame::decode_argument<std::string>(
                        declared::log_page_error.name, call.arguments, "message");
                    if (!message) {
                        return platform::CommandResult(std::unexpected(message.error()));
                    }
                    return command_frame::settings_frame::command_answer(
                        log_page_error(call.window, *message));
                }),
        });
}

}  // namespace wim_dax::commands::application
