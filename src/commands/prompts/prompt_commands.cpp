/*
 * Adds, edits, deletes and selects the post-processing prompts in the settings, and registers
 * these operations as page commands. Edits, deletions and selections run as a change that may
 * refuse, in which case its error text is the answer and nothing is stored. Adding has no reason
 * to refuse and goes through the setting change that is also given the events. Together the
 * operations keep at least one prompt in the list at deletion and let only an existing prompt be
 * selected.
 */
#include "commands/prompts/prompt_commands.h"

#include <algorithm>
#include <chrono>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "command_frame/settings_frame/setting_frame.h"
#include "settings/field/post_process_prompts.h"
#include "settings/field/post_process_selected_prompt_id.h"
#include "settings/record_fields.h"

namespace wim_dax::commands::prompts {

namespace declared = command_frame::declarations;

namespace {

using settings::AppSettings;
using settings::LLMPrompt;

// A clock supplied in the services takes precedence over the system clock, which lets a caller
// determine the ids of new prompts.
long long now_ms(const PromptServices& services) {
    if (services.now_ms) {
        return services.now_ms();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string not_found(const std::string& id) {
    return "Prompt with id '" + id + "' not found";
}

// Runs `change` on a copy and writes it when it succeeds; a failure writes nothing.
Result change_prompts(const PromptServices& services,
                      const std::function<Result(AppSettings&)>& change) {
    return command_frame::settings_frame::try_update_settings(services.settings, change);
}

}  // namespace

nlohmann::ordered_json prompt_json(const LLMPrompt& prompt) {
    return *bindings::write_json_value(prompt);
}

std::expected<LLMPrompt, std::string> add_post_process_prompt(const PromptServices& services,
                                                              const std::string& name,
                                                              const std::string& prompt) {
    // The id is built from the clock in milliseconds: at 1500 it is "prompt_1500".
    LLMPrompt added{"prompt_" + std::to_string(now_ms(services)), name, prompt};
    auto written = command_frame::settings_frame::apply_setting_change(
        services.settings, services.events, {.change = [&](AppSettings& s) {
            // push_back stores a copy, so added is still whole for the return below, which happens
            // only once the write has succeeded.
            settings::field::post_process_prompts(s).push_back(added);
        }});
    if (!written) {
        return std::unexpected(written.error());
    }
    return added;
}

Result update_post_process_prompt(const PromptServices& services, const std::string& id,
                                  const std::string& name, const std::string& prompt) {
    return change_prompts(services, [&](AppSettings& s) -> Result {
        // The search runs on the settings passed to the change, so the iterator is good only
        // inside this lambda. Editing leaves the id alone, and a selection that names this prompt
        // stays valid.
        const auto found =
            std::ranges::find(settings::field::post_process_prompts(s), id, &LLMPrompt::id);
        if (found == settings::field::post_process_prompts(s).end()) {
            return std::unexpected(not_found(id));
        }
        found->name = name;
        found->prompt = prompt;
        return {};
    });
}

Result delete_post_process_prompt(const PromptServices& services, const std::string& id) {
    return change_prompts(services, [&](AppSettings& s) -> Result {
        // Tested before the id is looked up: with one prompt left, even an unknown id gets this
        // error and not the "not found" one.
        if (settings::field::post_process_prompts(s).size() <= 1) {
            return std::unexpected(std::string("Cannot delete the last prompt"));
        }
        // Removes each prompt with this id and returns how many went; zero means the id was
        // unknown.
        if (std::erase_if(settings::field::post_process_prompts(s),
                          [&](const LLMPrompt& prompt) { return prompt.id == id; }) == 0) {
            return std::unexpected(not_found(id));
        }
        // Without this step the selection would go on naming a prompt that is gone. With prompts
        // a, b and c and b selected, deleting b selects a, while deleting c leaves b selected.
        if (settings::field::post_process_selected_prompt_id(s) == id) {
            settings::field::post_process_selected_prompt_id(s) =
                settings::field::post_process_prompts(s).empty()
                    ? std::nullopt
                    : std::optional<std::string>(
                          settings::field::post_process_prompts(s).front().id);
        }
        return {};
    });
}

Result set_post_process_selected_prompt(const PromptServices& services, const std::string& id) {
    return change_prompts(services, [&](AppSettings& s) -> Result {
        // The id must be in the list before it is stored; an unknown one returns an error and the
        // former selection stays.
        if (std::ranges::find(settings::field::post_process_prompts(s), id, &LLMPrompt::id) ==
            settings::field::post_process_prompts(s).end()) {
            return std::unexpected(not_found(id));
        }
        settings::field::post_process_selected_prompt_id(s) = id;
        return {};
    });
}

std::expected<void, std::string> register_prompt_commands(platform::CommandDispatcher& dispatcher,
                                                          const PromptServices& services) {
    using command_frame::settings_frame::decode_argument;
    using Text = std::string;
    // The handlers keep this pointer and not a copy, so the services passed in must outlive every
    // call the dispatcher can make to them.
    const auto* s = &services;
    auto add =
        command_frame::settings_frame::two_arguments<declared::add_post_process_prompt, Text, Text>(
            [s](const Text& name,
                const Text& prompt) -> std::expected<nlohmann::ordered_json, Text> {
                auto added = add_post_process_prompt(*s, name, prompt);
                if (!added) {
                    return std::unexpected(added.error());
                }
                return prompt_json(*added);
            });
    auto update = [s](const platform::CommandCall& call) -> platform::CommandResult {
        // Three arguments are decoded here one by one. The first that fails gives the answer, and
        // the settings are not touched until all three are there.
        const auto command = declared::update_post_process_prompt.name;
        auto id = decode_argument<Text>(command, call.arguments, "id");
        if (!id) {
            return std::unexpected(id.error());
        }
        auto name = decode_argument<Text>(command, call.arguments, "name");
        if (!name) {
            return std::unexpected(name.error());
        }
        auto prompt = decode_argument<Text>(command, call.arguments, "prompt");
        if (!prompt) {
            return std::unexpected(prompt.error());
        }
        return command_frame::settings_frame::command_answer(
            update_post_process_prompt(*s, *id, *name, *prompt));
    };
    // Deleting and selecting take a single text and return a plain Result, so both functions are
    // handed over as they are, without a lambda of their own.
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            std::move(add),
            command_frame::settings_frame::declared_entry<declared::update_post_process_prompt>(
                std::move(update)),
            command_frame::settings_frame::setting_command<declared::delete_post_process_prompt,
                                                           Text>(services,
                                                                 delete_post_process_prompt),
            command_frame::settings_frame::setting_command<
                declared::set_post_process_selected_prompt, Text>(services,
                                                                  set_post_process_selected_prompt),
        });
}

}  // namespace wim_dax::commands::prompts
