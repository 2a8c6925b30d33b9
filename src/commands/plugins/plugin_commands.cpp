/*
 * Turns the pages' plugin calls into calls on the dialog, opener, process, file, window and
 * updater services, and their results into JSON. Registration fills one table of handlers, each
 * holding a shared pointer to its service or a copy of a text, and hands the table to the
 * dispatcher at the end. A handler that takes arguments checks them first and returns an error
 * text before the service is touched. An address to open passes two steps in order: it must match
 * the scope, then a mailto: address loses its extra headers before the opener sees it.
 */
#include "commands/plugins/plugin_commands.h"

#include <fnmatch.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "command_frame/settings_frame/command_arguments.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/plugins/updater_commands.h"

namespace wim_dax::commands::plugins {
namespace {

using Json = nlohmann::ordered_json;
using command_frame::settings_frame::decode_argument;
using platform::CommandCall;
using platform::CommandResult;

// Each byte of the answer is a JSON number of its own (16 bytes here, more in the page), so the
// array form is kept for files of a few minutes of audio.
constexpr std::size_t kMaxPageByteArrayBytes = std::size_t{16} << 20;

// A location is either a local path or a remote one, and both become plain text for the page.
// std::get throws if the variant holds another type, so a new kind of location needs a branch
// here.
std::string location_text(const dialogs::PickedLocation& location) {
    if (const auto* path = std::get_if<std::filesystem::path>(&location)) {
        return path->string();
    }
    return std::get<dialogs::RemoteLocation>(location).uri;
}

// {"title", "filters": [{"name", "extensions"}], "multiple", "directory", "defaultPath"} under
// "options".
dialogs::FileDialogOptions dialog_options(const nlohmann::json& arguments) {
    dialogs::FileDialogOptions options;
    // Arguments that are not an object, a missing "options" and an "options" that is not an object
    // all lead to the default options, so a page may open a dialog without naming any.
    const auto given = arguments.is_object() ? arguments.find("options") : arguments.end();
    if (given == arguments.end() || !given->is_object()) {
        return options;
    }
    // value() supplies its second argument when the key is missing, so the page may send just some
    // of the keys.
    options.title = given->value("title", std::string());
    options.multiple = given->value("multiple", false);
    options.folders = given->value("directory", false);
    options.default_path = given->value("defaultPath", std::string());
    for (const auto& filter : given->value("filters", nlohmann::json::array())) {
        // value() throws on anything but an object, so other entries in the list are passed over
        // before it is called.
        if (filter.is_object()) {
            options.filters.push_back({filter.value("name", std::string()),
                                       filter.value("extensions", std::vector<std::string>())});
        }
    }
    return options;
}

// Answers null, one string or an array of strings. The options are kept in a variable because the
// shape of the answer depends on them after the dialog has closed.
CommandResult open_dialog(dialogs::Dialogs& dialogs, const CommandCall& call) {
    const auto options = dialog_options(call.arguments);
    auto picked = dialogs.pick(options);
    if (!picked) {
        return std::unexpected(picked.error());
    }
    // An absent choice and an empty list both answer null. This test must come before front()
    // below, which needs at least one element.
    if (!*picked || (*picked)->empty()) {
        return Json(nullptr);
    }
    // The request decides the shape, not the number of picks: with "multiple" set, one chosen file
    // still comes back as an array of one string.
    if (!options.multiple) {
        return Json(location_text((*picked)->front()));
    }
    Json all = Json::array();
    for (const auto& location : **picked) {
        all.push_back(location_text(location));
    }
    return all;
}

CommandResult save_dialog(dialogs::Dialogs& dialogs, const CommandCall& call) {
    auto chosen = dialogs.pick_save_path(dialog_options(call.arguments));
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    // The first dereference opens the expected, the second the optional inside it. No chosen path
    // is an answer of null, not an error.
    return *chosen ? Json(location_text(**chosen)) : Json(nullptr);
}

// The labels of the page's button set: a preset by name, or custom labels in one of the
// framework's three shapes.
std::expected<std::vector<std::string>, std::string> button_labels(const nlohmann::json& buttons) {
    using Labels = std::vector<std::string>;
    // message_dialog passes null when the page names no buttons, so a lone Ok is the default.
    if (buttons.is_null() || buttons == "Ok")
        return Labels{"Ok"};
    if (buttons == "OkCancel")
        return Labels{"Ok", "Cancel"};
    if (buttons == "YesNo")
        return Labels{"Yes", "No"};
    if (buttons == "YesNoCancel")
        return Labels{"Yes", "No", "Cancel"};
    // Reads one custom shape, or gives nullopt if the buttons do not fit it. {"OkCancelCustom":
    // ["Save", "Discard"]} with count 2 gives those two labels; a third entry makes the sizes
    // differ and gives nullopt.
    const auto custom = [&](const char* key, std::size_t count) -> std::optional<Labels> {
        // The object must hold this key and no other, so two custom shapes in one object match
        // neither.
        if (!buttons.is_object() || buttons.size() != 1 || !buttons.contains(key))
            return std::nullopt;
        const auto& value = buttons.at(key);
        // A single label may come as a bare string as well as an array of one: "OkCustom" takes
        // both "Done" and ["Done"].
        if (count == 1 && value.is_string())
            return Labels{value.get<std::string>()};
        if (!value.is_array() || value.size() != count)
            return std::nullopt;
        Labels labels;
        for (const auto& label : value) {
            if (!label.is_string())
                return std::nullopt;
            labels.push_back(label.get<std::string>());
        }
        return labels;
    };
    // The number beside each key is how many labels it must carry. An object whose key matches but
    // whose labels do not fits no other row either, and ends in the error below.
    for (const auto& [key, count] :
         {std::pair{"OkCustom", std::size_t{1}}, std::pair{"OkCancelCustom", std::size_t{2}},
          std::pair{"YesNoCancelCustom", std::size_t{3}}}) {
        if (auto labels = custom(key, count))
            return *labels;
    }
    return std::unexpected("The dialog's buttons " + buttons.dump() + " are not a known set.");
}

// The kind is compared as a JSON value, so a missing, null, numeric or unknown kind falls through
// to Info and raises no error. The arguments must be an object, since value() throws on other
// types.
dialogs::MessageKind message_kind(const nlohmann::json& arguments) {
    const auto kind = arguments.value("kind", nlohmann::json());
    if (kind == "warning")
        return dialogs::MessageKind::Warning;
    if (kind == "error")
        return dialogs::MessageKind::Error;
    return dialogs::MessageKind::Info;
}

// The label of the button pressed, as the page's dialog functions read it.
CommandResult message_dialog(dialogs::Dialogs& dialogs, const CommandCall& call) {
    // The message and then the buttons are checked before the dialog is shown, so a refused call
    // puts nothing on the screen.
    auto message = decode_argument<std::string>("plugin:dialog|message", call.arguments, "message");
    if (!message) {
        return std::unexpected(message.error());
    }
    auto buttons = button_labels(call.arguments.value("buttons", nlohmann::json()));
    if (!buttons) {
        return std::unexpected(buttons.error());
    }
    // Fetched as a JSON value so that a missing or null title can be told from a string;
    // everything but a string becomes an empty title.
    const auto title = call.arguments.value("title", nlohmann::json());
    return Json(dialogs.message({.title = title.is_string() ? title.get<std::string>() : "",
                                 .message = *message,
                                 .kind = message_kind(call.arguments),
                                 .buttons = std::move(*buttons)}));
}

std::expected<std::string, std::string> path_of(std::string_view command, const CommandCall& call) {
    return decode_argument<std::string>(command, call.arguments, "path");
}

// A file command of one path.
template <typename Operation>
platform::CommandHandler path_command(std::string command, Operation operation) {
    // The handler owns the command name and a copy of the operation, because it is called long
    // after this function has returned. The operation runs only with a decoded path, and its
    // result must convert to CommandResult.
    return [command = std::move(command), operation](const CommandCall& call) -> CommandResult {
        const auto path = path_of(command, call);
        if (!path) {
            return std::unexpected(path.error());
        }
        return operation(std::filesystem::path(*path));
    };
}

// mtime is null when the facts hold no modification time, so the page finds the key in either
// case.
Json file_facts_json(const file_access::FileFacts& facts) {
    return {{"isFile", facts.is_file},
            {"isDirectory", facts.is_directory},
            {"isSymlink", facts.is_symlink},
            {"size", facts.size},
            {"mtime", facts.modified_ms ? Json(*facts.modified_ms) : Json(nullptr)},
            {"readonly", facts.readonly}};
}

void add_file_commands(command_frame::settings_frame::CommandTable& table,
                       std::shared_ptr<file_access::FileAccess> files) {
    table.emplace_back(
        "plugin:fs|read_file", path_command("plugin:fs|read_file", [files](const auto& path) {
            auto bytes = files->read_file(path);
            if (!bytes) {
                return CommandResult(std::unexpected(bytes.error()));
            }
            // A file of exactly 16 MB (16,777,216 bytes) passes and one byte more is refused. At
            // 16 bytes per JSON number the largest list takes about 256 MB here. Shifting the
            // limit right by 20 gives the 16 in the message.
            if (bytes->size() > kMaxPageByteArrayBytes) {
                return CommandResult(std::unexpected(
                    fmt::format("The file {} is larger than {} MB, more than a page may read "
                                "as bytes.",
                                path.string(), kMaxPageByteArrayBytes >> 20)));
            }
            Json list = Json::array();
            // The JSON type has no reserve of its own, so the array inside it is reached directly.
            // One allocation of the full size avoids moving the list again and again as it grows.
            list.get_ref<Json::array_t&>().reserve(bytes->size());
            // Reading through unsigned char keeps the numbers in 0 to 255; with a signed char the
            // byte 0xFF would reach the page as -1.
            for (const unsigned char byte : *bytes) {
                list.push_back(byte);
            }
            return CommandResult(std::move(list));
        }));
    table.emplace_back(
        "plugin:fs|read_text_file",
        path_command("plugin:fs|read_text_file", [files](const auto& path) {
            // The content goes out as one string and not as a number per byte, so the limit of
            // read_file is not applied here.
            return command_frame::settings_frame::command_answer(files->read_file(path));
        }));
    table.emplace_back(
        "plugin:fs|exists", path_command("plugin:fs|exists", [files](const auto& path) {
            return command_frame::settings_frame::command_answer(files->exists(path));
        }));
    table.emplace_back("plugin:fs|stat", path_command("plugin:fs|stat", [files](const auto& path) {
                           return command_frame::settings_frame::command_answer(files->stat(path),
                                                                                file_facts_json);
                       }));
}

void add_opener_commands(command_frame::settings_frame::CommandTable& table,
                         std::shared_ptr<opener::Opener> opener, std::vector<std::string> scope) {
    table.emplace_back(
        "plugin:opener|open_url",
        [opener, scope = std::move(scope)](const CommandCall& call) -> CommandResult {
            const auto url =
                decode_argument<std::string>("plugin:opener|open_url", call.arguments, "url");
            if (!url) {
                return std::unexpected(url.error());
            }
            // The scope is matched against the address as the page sent it. The trimmed form is
            // made afterwards and is what the opener receives.
            if (!url_in_scope(*url, scope)) {
                return std::unexpected(
                    fmt::format("The address {} is not one that pages may open.", *url));
            }
            return command_frame::settings_frame::command_answer(
                opener->open_url(mail_address_without_extras(*url)));
        });
    table.emplace_back(
        "plugin:opener|reveal_item_in_dir",
        path_command("plugin:opener|reveal_item_in_dir", [opener](const auto& path) {
            return command_frame::settings_frame::command_answer(opener->reveal_path(path));
        }));
}

void add_process_commands(command_frame::settings_frame::CommandTable& table,
                          std::shared_ptr<process_control::ProcessControl> process) {
    table.emplace_back("plugin:process|exit", [process](const CommandCall& call) -> CommandResult {
        const auto code =
            call.arguments.is_object() ? call.arguments.find("code") : call.arguments.end();
        // The end test comes first because the iterator may not be dereferenced there. A missing
        // or null code means 0, while a string or a number with a fraction part such as 1.0 is
        // refused.
        if (code != call.arguments.end() && !code->is_null() && !code->is_number_integer()) {
            return std::unexpected(
                std::string("The exit code of plugin:process|exit must be a whole number."));
        }
        process->exit(code == call.arguments.end() || code->is_null() ? 0 : code->get<int>());
        return Json(nullptr);
    });
    table.emplace_back("plugin:process|restart", [process](const CommandCall&) {
        return command_frame::settings_frame::command_answer(process->restart());
    });
}

}  // namespace

bool url_in_scope(std::string_view url, const std::vector<std::string>& scope) {
    const std::string text(url);
    return std::ranges::any_of(scope, [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
    });
}

namespace {

// Texts of different length are unequal. The casts matter because std::tolower is undefined for
// negative values, which a plain char above 0x7F can have.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A header name with its %XX escapes undone, so "%61ttach" is seen as "attach".
std::string decoded_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie inside the name, so a cut-off "%6" or a malformed "%zz" is copied
        // unchanged, and std::stoi only ever sees two hex digits.
        if (name[i] == '%' && i + 2 < name.size() &&
            std::isxdigit(static_cast<unsigned char>(name[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(name.substr(i + 1, 2)), nullptr, 16));
            // Steps over the two digits; the loop's own increment passes the "%". In "%61ttach" i
            // goes from 0 to 2 and then to 3, the first "t". Decoding is done once, so "%2561"
            // becomes "%61".
            i += 2;
            continue;
        }
        out += name[i];
    }
    return out;
}

}  // namespace

// Keeps what stands before the "?" and then copies over just the wanted fields. An address of
// another scheme comes back unchanged, and "MAILTO:" counts as mailto:.
std::string mail_address_without_extras(std::string_view url) {
    constexpr std::string_view kScheme = "mailto:";
    if (url.size() < kScheme.size() || !equal_ignoring_case(url.substr(0, 7), kScheme)) {
        return std::string(url);
    }
    const auto query = url.find('?');
    std::string kept(url.substr(0, query));
    if (query == std::string_view::npos) {
        return kept;
    }
    // The first kept field needs "?" and later ones "&", whichever fields were dropped before.
    // "mailto:a?attach=x&subject=Hi&body=Yo" becomes "mailto:a?subject=Hi&body=Yo".
    char separator = '?';
    std::string_view rest = url.substr(query + 1);
    while (!rest.empty()) {
        const auto end = rest.find('&');
        const std::string_view field = rest.substr(0, end);
        // Decoding serves the comparison only; a kept field is appended with its escapes as they
        // were. A field without "=" is taken whole as the name.
        const std::string name = decoded_name(field.substr(0, field.find('=')));
        if (equal_ignoring_case(name, "subject") || equal_ignoring_case(name, "body")) {
            kept += separator;
            kept += field;
            separator = '&';
        }
        // Without a further "&" the rest becomes empty, which ends the loop; adding 1 to npos
        // would wrap to 0 and read the same field again.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return kept;
}

std::expected<void, std::string> register_plugin_commands(platform::CommandDispatcher& dispatcher,
                                                          PluginServices services) {
    command_frame::settings_frame::CommandTable table;
    table.emplace_back("plugin:app|version", [version = services.app_version](const CommandCall&) {
        return CommandResult(Json(version));
    });
    table.emplace_back("plugin:app|name", [name = services.app_name](const CommandCall&) {
        return CommandResult(Json(name));
    });
    table.emplace_back("plugin:dialog|open", [dialogs = services.dialogs](const CommandCall& call) {
        return open_dialog(*dialogs, call);
    });
    table.emplace_back("plugin:dialog|save", [dialogs = services.dialogs](const CommandCall& call) {
        return save_dialog(*dialogs, call);
    });
    table.emplace_back("plugin:dialog|message",
                       [dialogs = services.dialogs](const CommandCall& call) {
                           return message_dialog(*dialogs, call);
                       });
    // Only the scope is moved out of the services; the members used further down, such as
    // app_version, are still intact.
    add_opener_commands(table, services.opener, std::move(services.url_scope));
    add_process_commands(table, services.process);
    add_file_commands(table, services.files);
    table.emplace_back("plugin:window|start_dragging", [windows = services.windows](
                                                           const CommandCall& call) {
        return command_frame::settings_frame::command_answer(windows->start_dragging(call.window));
    });
    add_updater_commands(table, services.updater, services.app_version);
    return command_frame::settings_frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::commands::plugins
