#pragma once

// Registering a family of commands: each decodes its arguments by their camelCase keys before
// the operation runs, and answers null, the operation's value, or its error text. An entry made
// from a declared command (declarations::change_binding) takes its name and keys from there.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_frame/declarations/declared_commands.h"
#include "command_frame/settings_frame/command_arguments.h"
#include "platform/bridge/command_dispatcher.h"

namespace wim_dax::command_frame::settings_frame {

using CommandEntry = std::pair<std::string, platform::CommandHandler>;
using CommandTable = std::vector<CommandEntry>;

// The wire key of the argument at `index` of a declaration's arguments ("file_name: string;
// id" gives "fileName" at 0): its declared name in lower camel case.
std::string wire_key(std::string_view arguments, std::size_t index);

// Adds every command of the table; the first name taken already ends the registration.
std::expected<void, std::string> add_commands(platform::CommandDispatcher& dispatcher,
                                              CommandTable table);

// An operation's result as the page's answer: null for a void success.
template <typename T>
platform::CommandResult command_answer(const std::expected<T, std::string>& result) {
    if (!result) {
        return std::unexpected(result.error());
    }
    if constexpr (std::is_void_v<T>) {
        return nlohmann::ordered_json(nullptr);
    } else {
        return nlohmann::ordered_json(*result);
    }
}

// An operation's value as the page's answer, written by `to_json`.
template <typename T, typename ToJson>
platform::CommandResult command_answer(const std::expected<T, std::string>& result,
                                       ToJson to_json) {
    if (!result) {
        return std::unexpected(result.error());
    }
    return nlohmann::ordered_json(to_json(*result));
}

// A command of one argument of type `T` under `key`.
template <typename T, typename Operation>
platform::CommandHandler one_argument(std::string command, std::string key, Operation operation) {
    return [command = std::move(command), key = std::move(key),
            operation = std::move(operation)](const platform::CommandCall& call) {
        auto value = decode_argument<T>(command, call.arguments, key);
        if (!value) {
            return platform::CommandResult(std::unexpected(value.error()));
        }
        return command_answer(operation(std::move(*value)));
    };
}

// A command without arguments.
template <typename Operation>
platform::CommandHandler no_argument(Operation operation) {
    return [operation = std::move(operation)](const platform::CommandCall&) {
        return command_answer(operation());
    };
}

// The entries of declared commands. The forms that take the declaration as a template argument
// check its number of arguments when they are compiled; those that take it as a value serve
// helpers that build several commands alike.
using declarations::CommandRow;

template <const CommandRow& command, std::size_t arity>
constexpr bool kDeclaresArguments = declarations::argument_count(command.arguments) == arity;

// The wire key of the declaration's argument at `index`.
inline std::string declared_key(const CommandRow& command, std::size_t index) {
    return wire_key(command.arguments, index);
}

// The declared command answered by `handler`, which reads its arguments itself.
inline CommandEntry declared_entry(const CommandRow& command, platform::CommandHandler handler) {
    return {std::string(command.name), std::move(handler)};
}

template <const CommandRow& command>
CommandEntry declared_entry(platform::CommandHandler handler) {
    return declared_entry(command, std::move(handler));
}

template <typename T, typename Operation>
CommandEntry one_argument(const CommandRow& command, Operation operation) {
    return declared_entry(command, one_argument<T>(std::string(command.name),
                                                   declared_key(command, 0), std::move(operation)));
}

template <const CommandRow& command, typename T, typename Operation>
CommandEntry one_argument(Operation operation) {
    static_assert(kDeclaresArguments<command, 1>, "the command declares one argument");
    return one_argument<T>(command, std::move(operation));
}

// A command of two arguments, decoded in their declared order.
template <typename A, typename B, typename Operation>
CommandEntry two_arguments(const CommandRow& command, Operation operation) {
    auto handler = [&command, key_a = declared_key(command, 0), key_b = declared_key(command, 1),
                    operation = std::move(operation)](const platform::CommandCall& call) {
        auto a = decode_argument<A>(command.name, call.arguments, key_a);
        if (!a) {
            return platform::CommandResult(std::unexpected(a.error()));
        }
        auto b = decode_argument<B>(command.name, call.arguments, key_b);
        if (!b) {
            return platform::CommandResult(std::unexpected(b.error()));
        }
        return command_answer(operation(std::move(*a), std::move(*b)));
    };
    return declared_entry(command, std::move(handler));
}

template <const CommandRow& command, typename A, typename B, typename Operation>
CommandEntry two_arguments(Operation operation) {
    static_assert(kDeclaresArguments<command, 2>, "the command declares two arguments");
    return two_arguments<A, B>(command, std::move(operation));
}

template <const CommandRow& command, typename Operation>
CommandEntry no_argument(Operation operation) {
    static_assert(kDeclaresArguments<command, 0>, "the command declares no argument");
    return declared_entry<command>(no_argument(std::move(operation)));
}

// A setting command whose operation takes `services` and the value of its one argument.
template <const CommandRow& command, typename T, typename Services, typename Operation>
CommandEntry setting_command(const Services& services, Operation operation) {
    static_assert(kDeclaresArguments<command, 1>, "the command declares one argument");
    return one_argument<T>(
        command, [&services, operation](T value) { return operation(services, std::move(value)); });
}

}  // namespace wim_dax::command_frame::settings_frame
