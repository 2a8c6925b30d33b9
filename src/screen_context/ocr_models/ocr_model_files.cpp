#include "screen_context/ocr_models/ocr_model_files.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "screen_context/ocr_runtime/ocr_runtime_location.h"

namespace wim_dax::screen_context::ocr_models {
namespace {

namespace fs = std::filesystem;
using ocr_runtime::is_file;
using ocr_runtime::is_folder;

// True when some entry of the folder passes `test`; a listing error is false.
bool any_entry(const fs::path& folder, const std::function<bool(const fs::path&)>& test) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (test(entries->path())) {
            return true;
        }
    }
    return false;
}

// A name that only begins with a dot has no extension.
bool has_extension(const fs::path& path, std::string_view extension) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 &&
           text::equals_ignore_ascii_case(std::string_view(name).substr(dot + 1), extension);
}

bool holds_onnx_model(const fs::path& folder) {
    return is_folder(folder) && any_entry(folder, [](const fs::path& entry) {
               const std::string name = text::to_lower_ascii(entry.filename().native());
               return name == "inference.onnx" || name == "inference.pdiparams" ||
                      name.ends_with(".onnx");
           });
}

bool first_holds_onnx(const fs::path& folder, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(
        names, [&](std::string_view name) { return holds_onnx_model(folder / name); });
}

bool paddle_pair_present(const fs::path& folder) {
    return first_holds_onnx(folder, {"mobile_det", "server_det", "det"}) &&
           first_holds_onnx(folder, {"mobile_rec", "server_rec", "rec"});
}

bool vision_language_present(const fs::path& folder) {
    return is_file(folder / "config.json") && any_entry(folder, [](const fs::path& entry) {
               return has_extension(entry, "safetensors");
           });
}

}  // namespace

std::expected<fs::path, std::string> ocr_model_dir(OcrModelsHost& host,
                                                   const OcrCatalogEntry& entry) {
    auto root = host.ocr_models_dir();
    if (!root) {
        return std::unexpected("Failed to resolve OCR model dir: " + root.error());
    }
    if (entry.backend != OcrBackendKind::MlxVl) {
        return *root / entry.id;
    }
    fs::path folder = *root;
    std::string_view rest = entry.hf_repo_id;
    while (!rest.empty()) {
        const std::size_t slash = std::min(rest.find('/'), rest.size());
        if (slash > 0) {
            folder /= rest.substr(0, slash);
        }
        rest.remove_prefix(std::min(slash + 1, rest.size()));
    }
    return folder;
}

std::expected<EntryFolder, std::string> find_entry_with_dir(OcrModelsHost& host,
                                                            std::string_view id) {
    const auto entry = find_ocr_catalog_entry(id);
    if (!entry) {
        return std::unexpected(entry.error());
    }
    auto folder = ocr_model_dir(host, **entry);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return EntryFolder{*entry, std::move(*folder)};
}

bool dir_has_entries(const fs::path& path) {
    return any_entry(path, [](const fs::path&) { return true; });
}

std::optional<fs::path> find_tessdata_dir(const fs::path& folder) {
    for (const fs::path& candidate : {folder, folder / "tessdata_best", folder / "tessdata"}) {
        if (any_entry(candidate,
                      [](const fs::path& entry) { return has_extension(entry, "traineddata"); })) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool ocr_model_files_present(OcrBackendKind backend, const fs::path& folder) {
    switch (backend) {
        case OcrBackendKind::PaddleDetRec:
            return paddle_pair_present(folder);
        case OcrBackendKind::PaddleVl:
            return is_file(folder / "config.json");
        case OcrBackendKind::TransformersVl:
        case OcrBackendKind::MlxVl:
            return vision_language_present(folder);
        case OcrBackendKind::TessdataPack:
            return find_tessdata_dir(folder).has_value();
    }
    return false;
}

std::string display_path(const fs::path& path) {
    return text::utf8_lossy(path.native());
}

}  // namespace wim_dax::screen_context::ocr_models
