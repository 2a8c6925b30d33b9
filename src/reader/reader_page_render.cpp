/*
 * Turns one page of a cached PDF document into an image with positioned words. render_reader_page
 * passes the work to a blocking job, which loads the cached document, checks that its source file
 * still exists, picks a Python interpreter and runs the page script as a child process. The
 * script's JSON output is decoded through the RecordTraits field lists and reshaped into a
 * ReaderRenderedPage. When that page has no words, layout_block_words estimates their boxes from
 * the cached text blocks, scaled to the size the script reported.
 */
#include "reader/reader_page_render.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "bindings/json/json_reader.h"
#include "core/storage/storage_paths.h"
#include "platform/json/json_text_source.h"
#include "platform/tasks/blocking_call.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"
#include "reader/reader_document_cache.h"
#include "reader/reader_files.h"
#include "reader/reader_helper_runner.h"
#include "reader/reader_library.h"
#include "reader/reader_python_runtime.h"
#include "reader/reader_record_fields.h"
#include "reader/reader_text.h"

namespace wim_dax::bindings {

// The member name doubles as the field name in the JSON, so renaming a member also changes the key
// expected from the page script.
#define WIM_DAX_PAGE_FIELD(member) f(FieldInfo{#member, Presence::Required}, r.member)

template <>
struct RecordTraits<reader::PythonRenderedImage> {
    static constexpr std::string_view name = "PythonRenderedImage";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PAGE_FIELD(mime_type);
        WIM_DAX_PAGE_FIELD(base64);
    }
};

template <>
struct RecordTraits<reader::PythonRenderedPage> {
    static constexpr std::string_view name = "PythonRenderedPage";
    template <typename R, typename F>
    static void fields(R& r, F&& f) {
        WIM_DAX_PAGE_FIELD(index);
        WIM_DAX_PAGE_FIELD(width);
        WIM_DAX_PAGE_FIELD(height);
        WIM_DAX_PAGE_FIELD(scale);
        WIM_DAX_PAGE_FIELD(image);
        WIM_DAX_PAGE_FIELD(words);
    }
};

#undef WIM_DAX_PAGE_FIELD

}  // namespace wim_dax::bindings

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPageScript = "reader_page.py";

// Limits a coordinate to 0..limit, or passes it through when off. The switch is needed because
// std::clamp is undefined when the upper bound lies below the lower one, as with a negative page
// size.
struct Clamp {
    double limit;
    bool on;
    double operator()(double value) const { return on ? std::clamp(value, 0.0, limit) : value; }
};

// A zero, negative, infinite or NaN size gives no usable bound, so clamping is off. With 600, an x
// of 612.5 becomes 600 and -3 becomes 0.
Clamp clamp_to(double limit) {
    return {limit, std::isfinite(limit) && limit > 0};
}

// Scale from cached page units to those of the reported size: 1200 reported over 600 cached gives
// 2. A missing or non-positive cached size gives 1, which leaves coordinates as they are and
// avoids dividing by zero.
double factor(double reported, const std::optional<double>& cached) {
    return cached && *cached > 0 ? reported / *cached : 1.0;
}

// A block's words line by line, reused across the blocks of a page so that laying out a line
// allocates only its words.
struct BlockWords {
    // Views into the block's text, valid only as long as that text is.
    std::vector<std::string_view> words;
    std::vector<std::size_t> lengths;    // characters of each word
    std::vector<std::size_t> line_ends;  // one past each kept line's last word
};

// Only lines that hold a word are kept; a carriage return before a line feed is part of the
// break.
void split_block(std::string_view text, BlockWords& block) {
    block.words.clear();
    block.lengths.clear();
    block.line_ends.clear();
    std::size_t at = 0;
    // For "a b\r\n\nc" the words are a, b and c and line_ends is {2, 3}: the blank line adds no
    // entry.
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        auto line = text.substr(at, end - at);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::size_t before = block.words.size();
        text::for_each_word(line, [&](std::string_view word) { block.words.push_back(word); });
        if (block.words.size() > before) {
            block.line_ends.push_back(block.words.size());
        }
        at = end + 1;
    }
    // Counted in characters, not bytes, so a word with accented letters does not get a wider box
    // than its neighbours of equal length.
    for (const auto word : block.words) {
        block.lengths.push_back(text::char_count(word));
    }
}

// Estimates word boxes by sharing the block's box out evenly: equal height per kept line, and on
// each line equal width per character, with one character's width between words. It works in
// cached units and scales only when a word is written out. A block without a box, without words or
// with an empty or inverted box adds nothing.
void layout_block(const ReaderDocumentBlock& block, double sx, double sy, Clamp clamp_x,
                  Clamp clamp_y, BlockWords& split, std::vector<ReaderRenderedWord>& out) {
    if (!block.bbox) {
        return;
    }
    split_block(block.text, split);
    const auto& box = *block.bbox;
    const std::size_t lines = split.line_ends.size();
    if (lines == 0 || box.x1 <= box.x0 || box.y1 <= box.y0) {
        return;
    }
    const double lh = (box.y1 - box.y0) / static_cast<double>(lines);
    std::size_t first = 0;
    for (std::size_t k = 0; k < lines; ++k) {
        const std::size_t last = split.line_ends[k];
        std::size_t chars = 0;
        for (std::size_t j = first; j < last; ++j) {
            chars += split.lengths[j];
        }
        // One unit per character plus one per gap between words. "hello world" in a box from 0 to
        // 110 has 10 characters and 1 gap, so the unit is 10: hello spans 0 to 50 and world 60 to
        // 110. A kept line has at least one word, so the unsigned count cannot wrap.
        const double unit = (box.x1 - box.x0) / static_cast<double>(chars + (last - first) - 1);
        const double top = box.y0 + lh * static_cast<double>(k);
        const double bottom = k + 1 == lines ? box.y1 : top + lh;
        // Trims 12% off the top and the bottom: a line from 0 to 10 yields words from 1.2 to 8.8.
        const double pad = std::max(0.0, (bottom - top) * 0.12);
        const double word_top = clamp_y(sy * (top + pad));
        const double word_bottom = clamp_y(sy * (bottom - pad));
        double x = box.x0;
        for (std::size_t j = first; j < last; ++j) {
            // Accumulated rounding may carry the position past the right edge, so each step is
            // capped there; a word left with no width is skipped.
            double end = std::min(x + unit * static_cast<double>(split.lengths[j]), box.x1);
            if (end > x) {
                out.push_back({.text = std::string(split.words[j]),
                               .x0 = clamp_x(sx * x),
                               .y0 = word_top,
                               .x1 = clamp_x(sx * end),
                               .y1 = word_bottom});
            }
            if (j + 1 < last) {
                end = std::min(end + unit, box.x1);
            }
            x = end;
        }
        first = last;
    }
}

// The interpreter of the page view; without verified runtime packages a Python of the system
// that has the page script's module serves, as for extraction.
std::expected<fs::path, std::string> page_interpreter() {
    auto runtime = ensure_reader_runtime();
    // Only this one error leads to the fallback; another failure, such as a runtime folder that
    // can't be created, is reported as it is.
    if (runtime || runtime.error() != kNoVerifiedReaderPackages) {
        return runtime;
    }
    static constexpr std::string_view kPageModules[] = {"fitz"};
    // Empty only when no interpreter was found at all. One without the module can still come back,
    // and the failure then shows up when the page script runs.
    if (auto python = find_reader_python_with(kPageModules)) {
        return *python;
    }
    return runtime;
}

}  // namespace

std::expected<PythonRenderedPage, std::string> decode_python_rendered_page(
    std::string_view output) {
    json::JsonTextSource source(output);
    auto page = bindings::read_json<PythonRenderedPage>(source);
    if (!page) {
        return std::unexpected(page.error());
    }
    if (auto rest = source.finish(); !rest) {
        return std::unexpected(rest.error());
    }
    return page;
}

// std::to_chars gives the shortest text that reads back, and picks the exponent form when that is
// shorter. That form is then rewritten by moving the decimal point through the digits: 1e-05
// becomes 0.00001 and 1.5e+10 becomes 15000000000.
std::string plain_float_text(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, written.ptr);
    const auto e = text.find('e');
    if (e == std::string::npos) {
        return text;
    }
    const int exponent = std::stoi(text.substr(e + 1));
    std::string mantissa = text.substr(0, e);
    const bool negative = mantissa.starts_with('-');
    if (negative) {
        mantissa.erase(0, 1);
    }
    std::string digits = mantissa;
    std::erase(digits, '.');
    const auto dot = mantissa.find('.');
    // Position of the decimal point within `digits` after shifting.
    const long point =
        static_cast<long>(dot == std::string::npos ? mantissa.size() : dot) + exponent;
    std::string plain;
    // For 1e-05 the point is 1 - 5 = -4, so four zeros go between "0." and the digit. For 1.5e+10
    // it is 11 with two digits, so nine zeros follow them.
    if (point <= 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                digits.substr(static_cast<std::size_t>(point));
    }
    return negative ? "-" + plain : plain;
}

std::vector<ReaderRenderedWord> layout_block_words(const std::vector<ReaderDocumentPage>& pages,
                                                   std::uint32_t page_index, double width,
                                                   double height) {
    std::vector<ReaderRenderedWord> words;
    // Pages are matched by their index field, not by their place in the list; a page that isn't
    // cached gives no words.
    const auto page = std::ranges::find(pages, std::size_t{page_index}, &ReaderDocumentPage::index);
    if (page == pages.end()) {
        return words;
    }
    const double sx = factor(width, page->width);
    const double sy = factor(height, page->height);
    BlockWords split;
    for (const auto& block : page->blocks) {
        layout_block(block, sx, sy, clamp_to(width), clamp_to(height), split, words);
    }
    return words;
}

std::expected<ReaderRenderedPage, std::string> run_reader_page_renderer(const fs::path& python,
                                                                        const fs::path& script,
                                                                        const fs::path& source_path,
                                                                        std::uint32_t page_index,
                                                                        float scale) {
    ChildCommand command{
        .program = python,
        .arguments = {script.string(), "--path", source_path.string(), "--page",
                      std::to_string(page_index), "--scale", plain_float_text(scale)},
        .environment = {{"PYTHONUNBUFFERED", "1"}}};
    auto output = run_reader_helper(std::move(command), kPageTimeLimitSeconds, kPageOutputCap);
    if (!output) {
        return std::unexpected(std::move(output.error().message));
    }
    auto decoded = decode_python_rendered_page(*output);
    if (!decoded) {
        return std::unexpected("Reader page renderer returned invalid JSON: " + decoded.error());
    }
    return ReaderRenderedPage{
        .index = decoded->index,
        .width = decoded->width,
        .height = decoded->height,
        .scale = decoded->scale,
        .image_data_url =
            fmt::format("data:{};base64,{}", decoded->image.mime_type, decoded->image.base64),
        .words = std::move(decoded->words)};
}

std::expected<ReaderRenderedPage, std::string> render_reader_page_job(std::string_view document_id,
                                                                      std::uint32_t page_index,
                                                                      std::optional<float> scale) {
    if (!is_reader_document_id(document_id)) {
        return std::unexpected(std::string("Invalid Reader document id."));
    }
    const auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve Reader library directory: " + data.error());
    }
    const auto envelope = load_cached_reader_document(*data / "reader", document_id);
    if (!envelope) {
        return std::unexpected(std::string("This document is no longer in the Reader library."));
    }
    if (envelope->document.kind != ReaderDocumentKind::Pdf) {
        return std::unexpected(std::string("Page view is only available for PDF documents."));
    }
    if (!names_regular_file(envelope->source_path)) {
        return std::unexpected(std::string(
            "The original file is no longer available, so its pages can't be rendered."));
    }
    const auto python = page_interpreter();
    if (!python) {
        return std::unexpected(python.error());
    }
    const auto script = resolve_reader_script(kPageScript);
    if (!script) {
        return std::unexpected(script.error());
    }
    auto page = run_reader_page_renderer(*python, *script, envelope->source_path, page_index,
                                         scale.value_or(2.0F));
    // The script's own words win whenever there are any. The estimate uses the size the script
    // reported, so its boxes share the returned page's coordinates.
    if (page && page->words.empty()) {
        page->words =
            layout_block_words(envelope->document.pages, page_index, page->width, page->height);
    }
    return page;
}

std::expected<ReaderRenderedPage, std::string> render_reader_page(tasks::TaskRuntime* runtime,
                                                                  std::string document_id,
                                                                  std::uint32_t page_index,
                                                                  std::optional<float> scale) {
    auto outcome = tasks::run_blocking(runtime, [id = std::move(document_id), page_index, scale] {
        return render_reader_page_job(id, page_index, scale);
    });
    // Here only the task itself has failed; an error from the job sits inside the outcome and is
    // passed on unchanged below.
    if (!outcome) {
        return std::unexpected("Reader page render task failed: " + outcome.error());
    }
    return std::move(*outcome);
}

}  // namespace wim_dax::reader
