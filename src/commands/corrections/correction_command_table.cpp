// The commands' rows in the order the pages' catalogue lists them.

#include "command_frame/settings_frame/command_table.h"
#include "commands/corrections/correction_commands.h"
#include "commands/corrections/dictionary_import.h"

namespace wim_dax::commands::corrections {

namespace declared = command_frame::declarations;

namespace {

using command_frame::settings_frame::command_answer;
using command_frame::settings_frame::decode_argument;
using command_frame::settings_frame::no_argument;
using command_frame::settings_frame::one_argument;
using command_frame::settings_frame::two_arguments;
using Id = std::int64_t;
using Text = std::string;

// A command of three arguments, decoded in the order of their keys.
template <typename A, typename B, typename C, typename Operation>
platform::CommandHandler three_arguments(std::string command, std::array<std::string, 3> keys,
                                         Operation operation) {
    return [command = std::move(command), keys = std::move(keys),
            operation = std::move(operation)](const platform::CommandCall& call) {
        auto a = decode_argument<A>(command, call.arguments, keys[0]);
        if (!a) {
            return platform::CommandResult(std::unexpected(a.error()));
        }
        auto b = decode_argument<B>(command, call.arguments, keys[1]);
        if (!b) {
            return platform::CommandResult(std::unexpected(b.error()));
        }
        auto c = decode_argument<C>(command, call.arguments, keys[2]);
        if (!c) {
            return platform::CommandResult(std::unexpected(c.error()));
        }
        return command_answer(operation(std::move(*a), std::move(*b), std::move(*c)));
    };
}

std::expected<nlohmann::ordered_json, std::string> import_file(const Services& s,
                                                               const Text& path) {
    if (!s.store) {
        return std::unexpected(std::string(kStoreUnavailable));
    }
    const auto summary = import_dictionary_file(*s.store, *s.events, path);
    if (!summary) {
        return std::unexpected(summary.error());
    }
    return summary_json(*summary);
}

}  // namespace

std::expected<void, std::string> register_correction_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const Services> services) {
    const auto s = std::move(services);
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::get_corrections>([s] { return get_corrections(*s); }),
            one_argument<declared::delete_correction, Id>(
                [s](Id id) { return delete_correction(*s, id); }),
            command_frame::settings_frame::declared_entry<declared::update_correction>(
                three_arguments<Id, Text, Text>(
                    "update_correction", {"id", "original", "corrected"},
                    [s](Id id, const Text& original, const Text& corrected) {
                        return update_correction(*s, id, original, corrected);
                    })),
            two_arguments<declared::toggle_correction, Id, bool>(
                [s](Id id, bool active) { return toggle_correction(*s, id, active); }),
            two_arguments<declared::set_correction_disabled_apps, Id, std::vector<Text>>(
                [s](Id id, const std::vector<Text>& ids) {
                    return set_correction_disabled_apps(*s, id, ids);
                }),
            no_argument<declared::clear_all_corrections>([s] { return clear_all_corrections(*s); }),
            no_argument<declared::export_corrections>([s] { return export_corrections(*s); }),
            one_argument<declared::import_corrections, Text>(
                [s](const Text& json) { return import_corrections(*s, json); }),
            one_argument<declared::import_dictionary_file, Text>(
                [s](const Text& path) { return import_file(*s, path); }),
            command_frame::settings_frame::declared_entry<declared::add_manual_correction>(
                three_arguments<Text, Text, bool>(
                    "add_manual_correction", {"original", "corrected", "exactOnly"},
                    [s](const Text& original, const Text& corrected, bool exact_only) {
                        return add_manual_correction(*s, original, corrected, exact_only);
                    })),
            two_arguments<declared::add_transcript_word_correction, Text, Text>(
                [s](const Text& original, const Text& corrected) {
                    return add_transcript_word_correction(*s, original, corrected);
                }),
        });
}

}  // namespace wim_dax::commands::corrections
