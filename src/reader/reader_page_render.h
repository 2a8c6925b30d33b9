#pragma once

// One PDF page of an imported document as a picture with its words laid over it, drawn by the
// page script; when the script finds no words they are laid out from the cached text blocks.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/reader_document.h"

namespace wim_dax::tasks {
class TaskRuntime;
}

namespace wim_dax::reader {

inline constexpr std::uint64_t kPageTimeLimitSeconds = 60;
inline constexpr std::uint64_t kPageOutputCap = 50'331'648;

struct ReaderRenderedWord {
    std::string text;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    bool operator==(const ReaderRenderedWord&) const = default;
};

struct ReaderRenderedPage {
    std::size_t index = 0;
    double width = 0;
    double height = 0;
    float scale = 0;
    std::string image_data_url;
    std::vector<ReaderRenderedWord> words;
};

// What the page script prints.
struct PythonRenderedImage {
    std::string mime_type;
    std::string base64;
};
struct PythonRenderedPage {
    std::size_t index = 0;
    double width = 0;
    double height = 0;
    float scale = 0;
    PythonRenderedImage image;
    std::vector<ReaderRenderedWord> words;
};

std::expected<PythonRenderedPage, std::string> decode_python_rendered_page(std::string_view output);

// The shortest decimal that reads back as `value`, never with an exponent: 2 is "2".
std::string plain_float_text(float value);

std::vector<ReaderRenderedWord> layout_block_words(const std::vector<ReaderDocumentPage>& pages,
                                                   std::uint32_t page_index, double width,
                                                   double height);

// Blocking.
std::expected<ReaderRenderedPage, std::string> run_reader_page_renderer(
    const std::filesystem::path& python, const std::filesystem::path& script,
    const std::filesystem::path& source_path, std::uint32_t page_index, float scale);

// Blocking.
std::expected<ReaderRenderedPage, std::string> render_reader_page_job(std::string_view document_id,
                                                                      std::uint32_t page_index,
                                                                      std::optional<float> scale);

// Runs the job on the runtime's blocking pool (on the caller's thread without one).
std::expected<ReaderRenderedPage, std::string> render_reader_page(tasks::TaskRuntime* runtime,
                                                                  std::string document_id,
                                                                  std::uint32_t page_index,
                                                                  std::optional<float> scale);

}  // namespace wim_dax::reader
