#include "screen_context/ocr_runtime/ocr_runtime_location.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/text/utf8.h"

namespace wim_dax::screen_context::ocr_runtime {
namespace {

namespace fs = std::filesystem;

// Interpreters of a runtime's own environment, in the order tried.
constexpr std::string_view kRootInterpreters[] = {
    ".python/bin/python3", ".python/bin/python3.11", ".python/bin/python",
    ".python/python.exe",  ".venv/bin/python",       ".venv/Scripts/python.exe",
};

// Interpreters of a developer's speech runtime below the home folder.
constexpr std::string_view kHomeInterpreters[] = {
    "Apps/speech-runtime/.venv/bin/python",
    ".wimdax/speech-runtime/.venv/bin/python",
};

// A variable that is set and valid UTF-8.
std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

bool has_python(const fs::path& root) {
    return find_ocr_runtime_python(root).has_value();
}

bool is_runnable_root(const fs::path& folder) {
    return is_ocr_runtime_root(folder) && has_python(folder);
}

}  // namespace

// An unpacked runtime counts only with its own interpreter. Each folder on the way down into an
// unpacked archive is tried: the interpreter folders are hidden, so a top folder holding only
// the package and its interpreter would otherwise lead the descent past the root.
std::optional<fs::path> find_installed_ocr_runtime_root(const fs::path& candidate) {
    if (is_runnable_root(candidate)) {
        return candidate;
    }
    const auto extracted = find_extracted_root_dir(candidate);
    if (!extracted) {
        return std::nullopt;
    }
    fs::path folder = candidate;
    for (const fs::path& step : extracted->lexically_relative(candidate)) {
        if (step == ".") {
            continue;
        }
        folder /= step;
        if (is_runnable_root(folder)) {
            return folder;
        }
    }
    return std::nullopt;
}

namespace {

std::optional<fs::path> root_from_environment() {
    const auto root = environment_text("OCR_RUNTIME_ROOT");
    if (root && is_ocr_runtime_root(*root)) {
        return fs::path(*root);
    }
    return std::nullopt;
}

std::optional<fs::path> installed_root_of(const OcrRuntimePlaces& places) {
    for (const auto& data_dir : {places.portable_data_dir, places.platform_data_dir}) {
        if (!data_dir) {
            continue;
        }
        if (auto root = find_installed_ocr_runtime_root(installed_ocr_runtime_dir(*data_dir))) {
            return root;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> shipped_root(const OcrRuntimePlaces& places) {
    if (places.resource_dir) {
        const auto shipped =
            normalize_path_components(*places.resource_dir / "resources" / "ocr-runtime");
        if (is_ocr_runtime_root(shipped)) {
            return shipped;
        }
    }
    if (places.home) {
        const auto checkout = *places.home / "Apps" / "Wim Dax" / "ocr-runtime";
        if (is_ocr_runtime_root(checkout)) {
            return checkout;
        }
    }
    return std::nullopt;
}

// Relative and empty entries are skipped: a python3 of the working folder is never run.
std::optional<fs::path> python_on_path() {
    const auto path = environment_text("PATH");
    if (!path) {
        return std::nullopt;
    }
    std::size_t start = 0;
    while (start <= path->size()) {
        const std::size_t end = std::min(path->find(':', start), path->size());
        const fs::path entry(path->substr(start, end - start));
        start = end + 1;
        if (entry.empty() || entry.is_relative()) {
            continue;
        }
        if (const auto python = entry / "python3"; is_file(python)) {
            return python;
        }
    }
    return std::nullopt;
}

}  // namespace

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path installed_ocr_runtime_dir(const fs::path& data_dir) {
    return data_dir / "models" / "ocr-runtime" / kOcrRuntimePlatformFolder;
}

std::optional<fs::path> find_ocr_runtime_entrypoint(const fs::path& root) {
    for (const fs::path& entrypoint : {root / "ocr_runtime" / "__main__.py",
                                       root / "ocr-runtime" / "ocr_runtime" / "__main__.py"}) {
        if (is_file(entrypoint)) {
            return entrypoint;
        }
    }
    return std::nullopt;
}

bool is_ocr_runtime_root(const fs::path& path) {
    return is_folder(path) && find_ocr_runtime_entrypoint(path).has_value();
}

fs::path ocr_runtime_package_parent(const fs::path& root) {
    const auto entrypoint = find_ocr_runtime_entrypoint(root);
    return entrypoint ? entrypoint->parent_path().parent_path() : root;
}

std::optional<fs::path> find_ocr_runtime_python(const fs::path& root) {
    for (const std::string_view relative : kRootInterpreters) {
        if (const auto python = root / relative; is_file(python)) {
            return python;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> find_extracted_root_dir(const fs::path& path) {
    std::error_code error;
    (void)fs::status(path, error);
    if (error) {
        return std::nullopt;
    }
    fs::path current = path;
    while (true) {
        fs::directory_iterator entries(current, error);
        if (error) {
            return std::nullopt;
        }
        std::vector<fs::directory_entry> visible;
        for (; entries != fs::directory_iterator(); entries.increment(error)) {
            const std::string name = entries->path().filename().native();
            if (!(text::is_valid_utf8(name) && name.starts_with("."))) {
                visible.push_back(*entries);
            }
        }
        if (error) {
            return std::nullopt;
        }
        if (visible.size() != 1) {
            return current;
        }
        const auto type = visible.front().symlink_status(error);
        if (error) {
            return std::nullopt;
        }
        if (!fs::is_directory(type)) {
            return current;
        }
        current = visible.front().path();
    }
}

fs::path normalize_path_components(const fs::path& path) {
    const std::string& text = path.native();
    std::string rebuilt = text.starts_with('/') ? "/" : "";
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part(text.data() + start, end - start);
        start = end + 1;
        // A leading "." of a relative path stays, as it says where the path begins.
        if (part.empty() || (part == "." && !rebuilt.empty())) {
            continue;
        }
        if (!rebuilt.empty() && !rebuilt.ends_with('/')) {
            rebuilt += '/';
        }
        rebuilt += part;
    }
    return rebuilt;
}

std::optional<fs::path> locate_ocr_runtime_root(const OcrRuntimePlaces& places) {
    if (auto root = root_from_environment()) {
        return root;
    }
    if (auto root = installed_root_of(places)) {
        return root;
    }
    return shipped_root(places);
}

std::optional<fs::path> locate_ocr_runtime_python(const OcrRuntimePlaces& places) {
    if (const auto python = environment_text("OCR_RUNTIME_PYTHON"); python && is_file(*python)) {
        return fs::path(*python);
    }
    if (const auto root = locate_ocr_runtime_root(places)) {
        if (auto python = find_ocr_runtime_python(*root)) {
            return python;
        }
    }
    if (places.home) {
        for (const std::string_view relative : kHomeInterpreters) {
            if (const auto python = *places.home / relative; is_file(python)) {
                return python;
            }
        }
    }
    return python_on_path();
}

}  // namespace wim_dax::screen_context::ocr_runtime
