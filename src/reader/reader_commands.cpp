/*
 * Binds the Reader's operations to named commands on the dispatcher. Each handler decodes its
 * arguments by name, stops at the first one that does not decode, and passes the rest to a Reader
 * function together with the shared services. Results go back as JSON, errors as plain strings.
 * The entries are gathered in a table first and added to the dispatcher in one call at the end.
 */
#include "reader/reader_commands.h"

#include <cstdint>
#include <optional>

#include "bindings/json/json_writer.h"
#include "command_frame/settings_frame/command_table.h"
#include "reader/reader_extraction.h"
#include "reader/reader_library_commands.h"
#include "reader/reader_page_render.h"
#include "reader/reader_record_fields.h"

namespace wim_dax::reader {

namespace declared = command_frame::declarations;

namespace {

namespace frame = command_frame::settings_frame;

// Turns a Reader result into a command result: an error passes through unchanged and a value is
// written as JSON, so T needs a JSON form.
template <typename T>
platform::CommandResult written(std::expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return bindings::write_json_value(*result);
}

// Arguments are decoded in order, so with several bad ones the caller hears only of the first:
// documentId, then pageIndex, then scale.
platform::CommandResult render_page_command(tasks::TaskRuntime* runtime,
                                            const platform::CommandCall& call) {
    constexpr std::string_view kName = declared::render_reader_page.name;
    auto id = frame::decode_argument<std::string>(kName, call.arguments, "documentId");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto page = frame::decode_argument<std::uint32_t>(kName, call.arguments, "pageIndex");
    if (!page) {
        return std::unexpected(page.error());
    }
    // Two layers: the outer one says whether decoding worked, the inner one whether there is a
    // scale. `*scale` below is therefore still optional, and the renderer has to handle none.
    auto scale = frame::decode_argument<std::optional<float>>(kName, call.arguments, "scale");
    if (!scale) {
        return std::unexpected(scale.error());
    }
    return written(render_reader_page(runtime, std::move(*id), *page, *scale));
}

}  // namespace

std::expected<void, std::string> register_reader_commands(platform::CommandDispatcher& dispatcher,
                                                          const ReaderTransformServices& services) {
    frame::CommandTable table;
    // The handlers hold `services` by reference and read its runtime at each call, not at
    // registration.
    table.push_back(command_frame::settings_frame::declared_entry<declared::list_reader_documents>(
        [&services](const platform::CommandCall&) -> platform::CommandResult {
            return written(list_reader_documents(services.runtime));
        }));
    table.push_back(command_frame::settings_frame::declared_entry<declared::read_reader_document>(
        [&services](const platform::CommandCall& call) -> platform::CommandResult {
            auto path = frame::decode_argument<std::string>(declared::read_reader_document.name,
                                                            call.arguments, "sourcePath");
            if (!path) {
                return std::unexpected(path.error());
            }
            return written(read_reader_document(services.runtime, std::move(*path)));
        }));
    // The helper decodes the single argument here, so the handler receives a ready string and its
    // result is returned without `written`.
    table.push_back(frame::one_argument<declared::remove_reader_document, std::string>(
        [&services](const std::string& id) {
            return remove_reader_document(services.runtime, id);
        }));
    table.push_back(frame::two_arguments<declared::reader_transform_text, std::string, std::string>(
        [&services](const std::string& text, const std::string& task) {
            return reader_transform_text(services, text, task);
        }));
    table.push_back(command_frame::settings_frame::declared_entry<declared::render_reader_page>(
        [&services](const platform::CommandCall& call) {
            return render_page_command(services.runtime, call);
        }));
    // A failure to add the commands is the caller's to handle; nothing is registered before this
    // line.
    return frame::add_commands(dispatcher, std::move(table));
}

}  // namespace wim_dax::reader
