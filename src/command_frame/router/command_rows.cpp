/*
 * Builds the command tables at compile time and answers name lookups from them. The declared
 * commands and the setting setters are joined into one array, the plugin commands stay in a
 * second, and a compile-time check holds the signed rows of the first to their argument lists.
 * Callers get spans and pointers into these arrays, which last for the whole program, so a found
 * row can be kept without copying it.
 */
#include "command_frame/router/command_rows.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "command_frame/declarations/declared_commands.h"
#include "command_frame/router/setting_setters.h"

namespace wim_dax::command_frame::router {
namespace {

// The declared commands, in their order in commands.def, then the settings' declared setters.
constexpr auto kDeclaredRows = std::to_array<CommandRow>({
#define WIM_DAX_COMMAND(name, mode, signature, arguments, result, docs) declarations::name,
#include "command_frame/declarations/commands.def"
#undef WIM_DAX_COMMAND
});

// The size is the sum of both sources, so no default row is left over. The inner copy returns the
// position after its last write, where the setters start: with 3 declared rows and 2 setters it
// fills 0 to 2, and the outer copy fills 3 and 4.
constexpr auto kRows = [] {
    std::array<CommandRow, kDeclaredRows.size() + setting_setters::kRows.size()> rows{};
    std::ranges::copy(setting_setters::kRows, std::ranges::copy(kDeclaredRows, rows.begin()).out);
    return rows;
}();

// The shell's own plugin commands that the pages call by their run-time names; the other
// granted plugin keys are no rows, so they answer "Command {name} not found".
constexpr std::array<CommandRow, 18> kPluginRows{{
    {"plugin:app|version", CommandMode::DeliveringThread, "", "string"},
    {"plugin:app|name", CommandMode::DeliveringThread, "", "string"},
    {"plugin:dialog|open", CommandMode::Task, "options: OpenDialogOptions",
     "string? or list<string> or error string"},
    {"plugin:dialog|save", CommandMode::Task, "options: SaveDialogOptions",
     "string? or error string"},
    {"plugin:dialog|message", CommandMode::Task,
     "message: string; title: string?; kind: string?; buttons: string?", "bool"},
    {"plugin:opener|open_url", CommandMode::Task, "url: string; with: string?",
     "none or error string"},
    {"plugin:opener|reveal_item_in_dir", CommandMode::Task, "path: string", "none or error string"},
    {"plugin:process|exit", CommandMode::DeliveringThread, "code: int32?", "none"},
    {"plugin:process|restart", CommandMode::DeliveringThread, "", "none or error string"},
    {"plugin:fs|read_file", CommandMode::Task, "path: string", "list<uint8> or error string"},
    {"plugin:fs|read_text_file", CommandMode::Task, "path: string", "string or error string"},
    {"plugin:fs|exists", CommandMode::Task, "path: string", "bool or error string"},
    {"plugin:fs|stat", CommandMode::Task, "path: string", "FileInfo or error string"},
    {"plugin:window|start_dragging", CommandMode::DeliveringThread, "", "none or error string"},
    {"plugin:updater|check", CommandMode::Task, "", "UpdateMetadata? or error string"},
    {"plugin:updater|download", CommandMode::Task, "on_event: Channel", "none or error string"},
    {"plugin:updater|download_and_install", CommandMode::Task, "on_event: Channel",
     "none or error string"},
    {"plugin:updater|install", CommandMode::Task, "", "none or error string"},
}};

// `Text` rows are skipped, and the plugin rows are not looked at. For a routine with 2 parameters,
// an argument list counted as 1 key makes this false and stops the build at the assertion below.
constexpr bool signed_rows_name_their_keys() {
    for (const auto& row : kRows) {
        if (row.signature != Signature::Text &&
            declarations::argument_count(row.arguments) != signature_arity(row.signature)) {
            return false;
        }
    }
    return true;
}
static_assert(signed_rows_name_their_keys(),
              "a row with a signature routine names one key per parameter of the routine");

}  // namespace

std::span<const CommandRow> command_rows() {
    return kRows;
}

std::span<const CommandRow> plugin_command_rows() {
    return kPluginRows;
}

const CommandRow* find_command_row(std::string_view name) {
    // Every page call looks its row up, so the names are indexed once.
    static const auto rows_by_name = [] {
        std::unordered_map<std::string_view, const CommandRow*> index;
        // The spans are views and `row` is a reference, so `&row` is an address in the table
        // itself, not that of a temporary copy.
        for (const auto& rows : {command_rows(), plugin_command_rows()}) {
            for (const auto& row : rows) {
                // `emplace` keeps the first entry for a name, so a declared row would win over a
                // plugin row named alike.
                index.emplace(row.name, &row);
            }
        }
        return index;
    }();
    const auto found = rows_by_name.find(name);
    return found == rows_by_name.end() ? nullptr : found->second;
}

}  // namespace wim_dax::command_frame::router
