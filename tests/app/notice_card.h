#pragma once

// An overlay notice as a screenshot shows it: the box of its dark card, and whether that box
// holds the sentence's measured width on its lines.

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace wim_dax::test {

// Pango's font map and fontconfig keep their caches for the life of the process, which the leak
// check at its end would report; our own code is still checked. For suppress_leaks() in the
// file of the tests that measure notices.
inline constexpr const char* kNoticeCardLeaks =
    "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libglib-2.0.so\n"
    "leak:libgobject-2.0.so\n";

// The box of dark pixels on the screen: the overlay's card.
struct DarkBox {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// Rows above `first_row` are not searched (a shell's own dark panel).
inline DarkBox dark_box(const std::vector<std::uint32_t>& pixels, int screen_width,
                        int first_row = 0) {
    int left = screen_width, right = -1, top = -1, bottom = -1;
    for (std::size_t i = std::size_t(first_row) * screen_width; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        if ((p >> 16 & 255) > 0x30 || (p >> 8 & 255) > 0x30 || (p & 255) > 0x30)
            continue;
        const int x = static_cast<int>(i % screen_width);
        const int y = static_cast<int>(i / screen_width);
        left = std::min(left, x);
        right = std::max(right, x);
        top = top < 0 ? y : top;
        bottom = y;
    }
    return right < 0 ? DarkBox{} : DarkBox{right - left + 1, bottom - top + 1, left, top};
}

// The sentence's width on one line in the notice's face, as the page draws it.
inline double sentence_width(const std::string& text) {
    PangoFontMap* fonts = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fonts);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_from_string("sans-serif Semi-Bold");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoRectangle extents{};
    pango_layout_get_pixel_extents(layout, nullptr, &extents);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(context);
    return extents.width;
}

// The card holds a sentence `width` wide on its 16-pixel lines, inside its padding: on one line
// where it fits, else over as many lines as its height gives.
inline bool card_holds(const DarkBox& card, double width) {
    constexpr int kPadding = 26;
    const int inner = card.width - kPadding;
    const int lines = card.height / 16;
    return inner > 0 && lines > 0 && inner * lines >= width;
}

}  // namespace wim_dax::test
