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

// A command of three arguments, decoded in their declared order.
template <const command_frame::declarations::CommandRow& command, typename A, typename B,
          typename C, typename Operation>
command_frame::settings_frame::CommandEntry three_arguments(Operation operation) {
    using command_frame::settings_frame::declared_key;
    // A row with more or fewer arguments stops the build here, before a position that does not
    // exist could be asked for below.
    static_assert(command_frame::settings_frame::kDeclaresArguments<command, 3>,
                  "the command declares three arguments");
    // The keys are looked up once, at registration, and copied into the handler, which runs long
    // after this function has returned.
    const std::array keys{declared_key(command, 0), declared_key(command, 1),
                          declared_key(command, 2)};
    // The row is a template parameter, so the handler can use command.name without capturing it.
    return command_frame::settings_frame::declared_entry<command>(
        [keys, operation = std::move(operation)](const platform::CommandCall& call) {
            // The first argument that fails to decode ends the call with its own error. The
            // operation therefore runs with all three values or not at all, and nothing is changed
            // by a half-readable call.
            auto a = decode_argument<A>(command.name, call.arguments, keys[0]);
            if (!a) {
                return platform::CommandResult(std::unexpected(a.error()));
            }
            auto b = decode_argument<B>(command.name, call.arguments, keys[1]);
            if (!b) {
                return platform::CommandResult(std::unexpected(b.error()));
            }
            auto c = decode_argument<C>(command.name, call.arguments, keys[2]);
            if (!c) {
                return platform::CommandResult(std::unexpected(c.error()));
            }
            // The decoded values belong to this one call, so they are moved out; the operation
            // itself is kept for the next call.
            return command_answer(operation(std::move(*a), std::move(*b), std::move(*c)));
        });
}

// Fits the file import to the command form: it takes the services, and turns the summary into the
// JSON the page receives.
std::expected<nlohmann::ordered_json, std::string> import_file(const Services& s,
                                                               const Text& path) {
    // The import takes the store by reference, so a store that was never opened has to be answered
    // before the pointer is followed.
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

// Binds each declared row to its function, with the argument types listed in the row's order. The
// services must not be null, since the handlers follow the pointer without asking.
std::expected<void, std::string> register_correction_commands(
    platform::CommandDispatcher& dispatcher, std::shared_ptr<const Services> services) {
    // Each handler captures a copy of this shared pointer, so the services live as long as any
    // handler does. The event sink inside them is a plain pointer and is not kept alive this way;
    // it has to outlive the handlers.
    const auto s = std::move(services);
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::get_corrections>([s] { return get_corrections(*s); }),
            one_argument<declared::delete_correction, Id>(
                [s](Id id) { return delete_correction(*s, id); }),
            three_arguments<declared::update_correction, Id, Text, Text>(
                [s](Id id, const Text& original, const Text& corrected) {
                    return update_correction(*s, id, original, corrected);
                }),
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
            three_arguments<declared::add_manual_correction, Text, Text, bool>(
                [s](const Text& original, const Text& corrected, bool exact_only) {
                    // Here the page chooses exact_only; the transcript command below takes no such
                    // argument and stores its pair with false.
                    return add_manual_correction(*s, original, corrected, exact_only);
                }),
            two_arguments<declared::add_transcript_word_correction, Text, Text>(
                [s](const Text& original, const Text& corrected) {
                    return add_transcript_word_correction(*s, original, corrected);
                }),
        });
}

}  // namespace wim_dax::commands::corrections
