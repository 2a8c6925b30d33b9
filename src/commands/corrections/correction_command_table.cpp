// The commands' rows in the order the pages' catalogue lists them.

#include "command_frame/settings_frame/command_table.h"
#include "commands/corrections/correction_commands.h"
#include "commands/corrections/dictionary_import.h"

namespace wim_dax::commands::corrections {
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
            {"get_corrections", no_argument([s] { return get_corrections(*s); })},
            {"delete_correction",
             one_argument<Id>("delete_correction", "id",
                              [s](Id id) { return delete_correction(*s, id); })},
            {"update_correction", three_arguments<Id, Text, Text>(
                                      "update_correction", {"id", "original", "corrected"},
                                      [s](Id id, const Text& original, const Text& corrected) {
                                          return update_correction(*s, id, original, corrected);
                                      })},
            {"toggle_correction", two_arguments<Id, bool>("toggle_correction", "id", "active",
                                                          [s](Id id, bool active) {
                                                              return toggle_correction(*s, id,
                                                                                       active);
                                                          })},
            {"set_correction_disabled_apps",
             two_arguments<Id, std::vector<Text>>("set_correction_disabled_apps", "id", "bundleIds",
                                                  [s](Id id, const std::vector<Text>& ids) {
                                                      return set_correction_disabled_apps(*s, id,
                                                                                          ids);
                                                  })},
            {"clear_all_corrections", no_argument([s] { return clear_all_corrections(*s); })},
            {"export_corrections", no_argument([s] { return export_corrections(*s); })},
            {"import_corrections",
             one_argument<Text>("import_corrections", "json",
                                [s](const Text& json) { return import_corrections(*s, json); })},
            {"import_dictionary_file",
             one_argument<Text>("import_dictionary_file", "path",
                                [s](const Text& path) { return import_file(*s, path); })},
            {"add_manual_correction",
             three_arguments<Text, Text, bool>(
                 "add_manual_correction", {"original", "corrected", "exactOnly"},
                 [s](const Text& original, const Text& corrected, bool exact_only) {
                     return add_manual_correction(*s, original, corrected, exact_only);
                 })},
            {"add_transcript_word_correction",
             two_arguments<Text, Text>("add_transcript_word_correction", "original", "corrected",
                                       [s](const Text& original, const Text& corrected) {
                                           return add_transcript_word_correction(*s, original,
                                                                                 corrected);
                                       })},
        });
}

}  // namespace wim_dax::commands::corrections
