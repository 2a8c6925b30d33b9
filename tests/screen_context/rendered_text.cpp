#include "rendered_text.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "support/process.h"

namespace wim_dax::screen_context::test {
namespace {

std::vector<std::string> convert_args(const std::string& text, std::uint32_t width,
                                      std::uint32_t height, const std::string& out,
                                      int point_size = 44) {
    return {"convert",
            "-size",
            fmt::format("{}x{}", width, height),
            "xc:white",
            "-font",
            "DejaVu-Sans",
            "-pointsize",
            std::to_string(point_size),
            "-fill",
            "black",
            "-annotate",
            point_size == 44 ? "+20+60" : "+20+30",
            text,
            "-depth",
            "8",
            out};
}

}  // namespace

std::string dense_page(const std::string& line, int row) {
    std::string page;
    for (int at = 0; at < 56; ++at) {
        std::string text = at == row ? line : "";
        for (int word = 0; at != row && text.size() < 190; ++word) {
            text += fmt::format("{}{}{}", word > 0 ? " " : "", word % 3 == 0 ? "budget" : "review",
                                at * 31 + word);
        }
        page += (at > 0 ? "\n" : "") + text;
    }
    return page;
}

bool write_text_png(const std::string& text, std::uint32_t width, std::uint32_t height,
                    const std::filesystem::path& png) {
    return wim_dax::test::run_process(convert_args(text, width, height, png.string())).exit_code ==
           0;
}

platform::screen_capture::ScreenBitmap render_text_frame(const std::string& text,
                                                         std::uint32_t width, std::uint32_t height,
                                                         int point_size) {
    const std::filesystem::path raw =
        std::filesystem::temp_directory_path() /
        fmt::format("wim-dax-frame-{}-{}.bgra", ::getpid(), std::hash<std::string>{}(text));
    platform::screen_capture::ScreenBitmap bitmap{
        .width = width, .height = height, .bytes_per_row = width * 4, .display_id = 0};
    if (wim_dax::test::run_process(
            convert_args(text, width, height, "bgra:" + raw.string(), point_size))
            .exit_code != 0) {
        return bitmap;
    }
    std::ifstream in(raw, std::ios::binary);
    bitmap.pixels.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(raw);
    return bitmap;
}

}  // namespace wim_dax::screen_context::test
