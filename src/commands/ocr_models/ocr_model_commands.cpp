// Each command decodes its arguments before its thread starts; a refused argument starts none.

#include "commands/ocr_models/ocr_model_commands.h"

#include "command_frame/settings_frame/command_table.h"
#include "screen_context/ocr_models/ocr_model_download.h"
#include "screen_context/ocr_models/ocr_model_install.h"
#include "screen_context/ocr_models/ocr_model_selection.h"

namespace wim_dax::commands::ocr_models {

namespace declared = command_frame::declarations;

namespace {

namespace ocr = screen_context::ocr_models;
using command_frame::settings_frame::command_answer;
using command_frame::settings_frame::no_argument;
using command_frame::settings_frame::one_argument;
using command_frame::settings_frame::two_arguments;
using Services = std::shared_ptr<const ocr::OcrCommandServices>;
using Descriptor = std::expected<ocr::OcrModelDescriptor, std::string>;
using Text = std::string;

// A descriptor as the page's answer, run on the command's own thread.
std::expected<nlohmann::ordered_json, std::string> descriptor_on_thread(
    const Services& s, std::string thread_name, std::function<Descriptor()> body) {
    // The result is read straight after the call, so run_ocr_command comes back with the finished
    // value or an error. The name and the body are moved because neither is used again here.
    const auto descriptor =
        ocr::run_ocr_command<ocr::OcrModelDescriptor>(*s, std::move(thread_name), std::move(body));
    if (!descriptor) {
        return std::unexpected(descriptor.error());
    }
    return ocr::ocr_model_descriptor_json(*descriptor);
}

// The body holds its own copy of the shared pointer, which keeps the services alive for as long as
// the body exists.
std::expected<nlohmann::ordered_json, std::string> catalog(const Services& s) {
    const auto built = ocr::run_ocr_command<ocr::OcrModelCatalog>(
        *s, "get-ocr-model-catalog", [s] { return ocr::build_ocr_model_catalog(*s->host); });
    if (!built) {
        return std::unexpected(built.error());
    }
    return ocr::ocr_model_catalog_json(*built);
}

// An empty id is handed on as it is, so apply_ocr_model_selection decides what no selection means.
// The init-capture moves the optional into the body, which then owns its string.
std::expected<void, std::string> select(const Services& s, std::optional<Text> id) {
    return ocr::run_ocr_command<void>(*s, "set-ocr-model-selection", [s, id = std::move(id)] {
        return ocr::apply_ocr_model_selection(*s->host, id);
    });
}

}  // namespace

std::expected<void, std::string> register_ocr_model_commands(
    platform::CommandDispatcher& dispatcher, Services services) {
    // Each handler below that captures s holds a share of the services, so they live as long as
    // one of those handlers does, whatever the caller does with its own pointer.
    const auto s = std::move(services);
    return command_frame::settings_frame::add_commands(
        dispatcher,
        {
            no_argument<declared::get_ocr_model_catalog>([s] { return catalog(s); }),
            two_arguments<declared::import_ocr_model_from_disk, Text, Text>(
                [s](const Text& id, const Text& source) {
                    // id and source are references into the handler's call. The inner lambda
                    // captures them by value, so the body given to the command thread owns its
                    // strings.
                    return descriptor_on_thread(s, "import-ocr-model-from-disk", [s, id, source] {
                        return ocr::import_ocr_model_from_disk(*s->host, id, source);
                    });
                }),
            one_argument<declared::prepare_ocr_runtime, Text>([s](const Text& id) {
                return descriptor_on_thread(s, "prepare-ocr-runtime", [s, id] {
                    return ocr::prepare_ocr_runtime(*s->host, id);
                });
            }),
            one_argument<declared::delete_ocr_model, Text>([s](const Text& id) {
                return descriptor_on_thread(
                    s, "delete-ocr-model", [s, id] { return ocr::remove_ocr_model(*s->host, id); });
            }),
            one_argument<declared::set_ocr_model_selection, std::optional<Text>>(
                [s](std::optional<Text> id) { return select(s, std::move(id)); }),
            one_argument<declared::download_ocr_model, Text>([s](const Text& id) {
                // The token is asked for inside the body, once per download and not at
                // registration, so each download uses what hugging_face_token() returns at that
                // time.
                return descriptor_on_thread(s, "download-ocr-model", [s, id] {
                    return ocr::run_ocr_model_download(*s->host, id, s->hugging_face_token());
                });
            }),
            no_argument<declared::get_active_ocr_downloads>([] {
                // Answers directly, without run_ocr_command or the services. The list is wrapped
                // in an expected that holds a value, so this handler returns no error of its own.
                return std::expected<std::vector<Text>, std::string>(
                    ocr::list_active_ocr_downloads());
            }),
        });
}

}  // namespace wim_dax::commands::ocr_models
