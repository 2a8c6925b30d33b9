#include "reader/reader_commands.h"

#include "bindings/json/json_writer.h"
#include "commands/settings_frame/command_table.h"
#include "reader/reader_extraction.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::reader {

namespace frame = commands::settings_frame;

std::expected<void, std::string> register_reader_commands(
    platform::CommandDispatcher& dispatcher, const ReaderTransformServices& services) {
    frame::CommandTable table;
    table.emplace_back(
        "read_reader_document",
        [&services](const platform::CommandCall& call) -> platform::CommandResult {
            auto path = frame::decode_argument<std::string>("read_reader_document",
                                                            call.arguments, "sourcePath");
            if (!path) {
                return std::unexpected(path.error());
            }
            auto document = read_reader_document(services.runtime, std::move(*path));
            if (!document) {
                return std::unexpected(document.error());
            }
            return bindings::write_json_value(*document);
        });
    table.emplace_back("reader_transform_text",
                       frame::two_arguments<std::string, std::string>(
                           "reader_transform_text", "text", "task",
                           [&services](const std::string& text, const std::string& task) {
                               return reader_transform_text(services, text, task);
                           }));
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::reader
