#include "commands/denoise/denoise_commands.h"

#include <system_error>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "commands/denoise/denoise_record_fields.h"

namespace wim_dax::commands::denoise {

namespace declared = command_frame::declarations;

DenoiseRuntimeStatus denoise_runtime_status() {
    return DenoiseRuntimeStatus{.installed = speech_analysis::is_denoise_runtime_installed()};
}

std::expected<void, std::string> reveal_enhanced_audio(opener::Opener& opener,
                                                       const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        return std::unexpected(fmt::format("File not found: {}", path.string()));
    }
    if (auto revealed = opener.reveal_path(path); !revealed) {
        return std::unexpected(fmt::format(
            "Failed to reveal enhanced audio in the file manager: {}", revealed.error()));
    }
    return {};
}

std::expected<void, std::string> register_denoise_commands(
    platform::CommandDispatcher& dispatcher,
    std::shared_ptr<const DenoiseCommandServices> services) {
    using command_frame::settings_frame::command_answer;
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {command_frame::settings_frame::declared_entry<declared::denoise_runtime_status>(
             [](const platform::CommandCall&) -> platform::CommandResult {
                 return bindings::write_json_value(denoise_runtime_status());
             }),
         command_frame::settings_frame::no_argument<declared::prepare_denoise_runtime>(
             [services] { return services->slot->prepare(); }),
         command_frame::settings_frame::no_argument<declared::cancel_denoise_runtime_setup>(
             [services] {
                 services->slot->cancel();
                 return std::expected<void, std::string>();
             }),
         command_frame::settings_frame::one_argument<declared::reveal_enhanced_audio, std::string>(
             [services](std::string path) {
                 return reveal_enhanced_audio(*services->opener, path);
             })});
}

}  // namespace wim_dax::commands::denoise
