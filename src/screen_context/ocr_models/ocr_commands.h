#pragma once

// The bodies of the OCR model commands and the thread each call runs on: a fresh detached
// thread with a 64 MiB stack, answering exactly once.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/threads/command_thread.h"
#include "screen_context/ocr_models/ocr_model_descriptor.h"
#include "screen_context/ocr_models/ocr_models_host.h"

namespace wim_dax::screen_context::ocr_models {

inline constexpr threads::CommandFamily kOcrCommandFamily = {
    "Failed to start OCR command thread: {}", "Failed to start OCR command runtime: {}",
    "OCR command thread stopped before returning data."};
inline constexpr std::string_view kPickModelFolder = "Pick a folder that holds the model files.";

struct OcrCommandServices {
    std::shared_ptr<OcrModelsHost> host;
    // Detached threads: the caller waits for the answer, and the host is a shared pointer.
    threads::ThreadStarter start_thread = threads::spawn_detached;
    // The user's Hugging Face read token, looked up for each download; none is fine.
    std::function<std::optional<std::string>()> hugging_face_token = [] {
        return std::optional<std::string>();
    };
};

// The body's answer from its own thread named `thread_name`, or the family's texts.
template <typename T>
std::expected<T, std::string> run_ocr_command(const OcrCommandServices& services,
                                              std::string thread_name,
                                              std::function<std::expected<T, std::string>()> body) {
    return threads::run_on_command_thread<T>(services.start_thread, std::move(thread_name),
                                             kOcrCommandFamily, std::move(body));
}

// Installs the runtime unless the entry is the Tesseract pack (then stops the running
// process), refreshes the active model when the entry is selected, and describes it.
std::expected<OcrModelDescriptor, std::string> prepare_ocr_runtime(OcrModelsHost& host,
                                                                   std::string_view catalog_id);

// Copies the picked folder (trimmed of white space) into the entry's install folder, then
// finishes as the preparation does. An unknown id is reported before a blank folder.
std::expected<OcrModelDescriptor, std::string> import_ocr_model_from_disk(
    OcrModelsHost& host, std::string_view catalog_id, std::string_view source_dir);

}  // namespace wim_dax::screen_context::ocr_models
