/*
 * Finds a key for each character: a scan of the layout's first two levels comes first, then the
 * spare key codes, which the constructor collects once from codes without symbols. place() assigns
 * spares and raises the changed and replaced flags, text() writes the assignments into the
 * layout's keymap text and clears both flags, and stroke() looks up what place() settled. A caller
 * therefore places, reads the flags, takes the text, and only then sends the strokes.
 */
#include "platform/input_synthesis/typing_keymap.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace wim_dax::input_synthesis {
namespace {

// X11 clients know key codes up to 255 only.
constexpr xkb_keycode_t kLastX11Code = 255;

// The end of the section that starts with `heading`: the position of its closing "};".
std::size_t section_end(const std::string& text, std::string_view heading) {
    const std::size_t start = text.find(heading);
    // The match begins at the newline before the brace, so one more lands on the closing line and
    // inserted lines go in just ahead of it.
    return start == std::string::npos ? std::string::npos : text.find("\n};", start) + 1;
}

bool level_has(xkb_keymap* keymap, xkb_keycode_t code, xkb_level_index_t level,
               xkb_keysym_t symbol) {
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &symbols);
    return std::find(symbols, symbols + std::max(count, 0), symbol) != symbols + count;
}

// True when `mask` exactly, with no other modifier, selects the level; mask 0 stands for no
// modifier at all.
bool level_needs(xkb_keymap* keymap, xkb_keycode_t code, xkb_level_index_t level,
                 xkb_mod_mask_t mask) {
    xkb_mod_mask_t masks[8];
    const std::size_t count = xkb_keymap_key_get_mods_for_level(keymap, code, 0, level, masks, 8);
    return std::find(masks, masks + count, mask) != masks + count;
}

}  // namespace

TypingKeymap::TypingKeymap(xkb_keymap* layout) : layout_(layout) {
    char* text = xkb_keymap_get_as_string(layout, XKB_KEYMAP_FORMAT_TEXT_V1);
    layout_text_ = text;
    std::free(text);
    shift_mask_ = xkb_mod_mask_t{1} << xkb_keymap_mod_get_index(layout, XKB_MOD_NAME_SHIFT);
    const xkb_keycode_t last = std::min(xkb_keymap_max_keycode(layout), kLastX11Code);
    // Code 8 would be input code 0, as XKB codes lie 8 above Linux ones, so the search starts at
    // 9.
    for (xkb_keycode_t code = std::max<xkb_keycode_t>(xkb_keymap_min_keycode(layout), 9);
         code <= last; ++code) {
        if (xkb_keymap_num_layouts_for_key(layout, code) != 0)
            continue;
        const char* name = xkb_keymap_key_get_name(layout, code);
        // X11's keymap compiler takes names of at most four characters.
        spares_.push_back({code, name ? name : fmt::format("W{:03}", code), std::nullopt});
    }
}

std::optional<KeyStroke> TypingKeymap::layout_stroke(xkb_keysym_t symbol) const {
    const xkb_keycode_t last = std::min(xkb_keymap_max_keycode(layout_), kLastX11Code);
    for (xkb_keycode_t code = xkb_keymap_min_keycode(layout_); code <= last; ++code) {
        if (level_has(layout_, code, 0, symbol) && level_needs(layout_, code, 0, 0))
            return KeyStroke{code, false};
        if (level_has(layout_, code, 1, symbol) && level_needs(layout_, code, 1, shift_mask_))
            return KeyStroke{code, true};
    }
    return std::nullopt;
}

std::optional<std::size_t> TypingKeymap::spare_holding(std::optional<xkb_keysym_t> symbol) const {
    // An empty `symbol` matches a spare without a character, which is how free_spare() asks for
    // one.
    const auto found = std::ranges::find(spares_, symbol, &SpareKey::symbol);
    return found == spares_.end() ? std::nullopt
                                  : std::optional<std::size_t>(found - spares_.begin());
}

// An empty key first; else one whose character `keep` does not use.
std::optional<std::size_t> TypingKeymap::free_spare(std::span<const xkb_keysym_t> keep) const {
    if (auto empty = spare_holding(std::nullopt))
        return empty;
    // No spare is empty from here on, so each `symbol` can be dereferenced.
    for (std::size_t i = 0; i < spares_.size(); ++i) {
        if (std::ranges::find(keep, *spares_[i].symbol) == keep.end())
            return i;
    }
    return std::nullopt;
}

std::size_t TypingKeymap::place(std::span<const xkb_keysym_t> symbols) {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (layout_stroke(symbols[i]) || spare_holding(symbols[i]))
            continue;
        // Only characters already passed are protected. With two spares holding x and y, the text
        // z y x, none of them on the layout, gives x's key to z, keeps y, and finds nothing left
        // for x, so the answer is 2.
        const auto spare = free_spare(symbols.first(i));
        if (!spare)
            return i;
        replaced_ = replaced_ || spares_[*spare].symbol.has_value();
        spares_[*spare].symbol = symbols[i];
        changed_ = true;
    }
    return symbols.size();
}

std::string TypingKeymap::text() {
    changed_ = false;
    replaced_ = false;
    std::string codes;
    std::string keys;
    for (const SpareKey& spare : spares_) {
        // Codes the layout names are declared in its text already; only made-up names need a line.
        if (!xkb_keymap_key_get_name(layout_, spare.code))
            codes += fmt::format("\t<{}> = {};\n", spare.name, spare.code);
        if (!spare.symbol)
            continue;
        char name[64];
        xkb_keysym_get_name(*spare.symbol, name, sizeof name);
        keys += fmt::format("\tkey <{}> {{ [ {} ] }};\n", spare.name, name);
    }
    std::string text = layout_text_;
    // The symbols come after the key codes, so inserting them first keeps the codes' place.
    text.insert(section_end(text, "xkb_symbols"), keys);
    text.insert(section_end(text, "xkb_keycodes"), codes);
    return text;
}

std::optional<KeyStroke> TypingKeymap::stroke(xkb_keysym_t symbol) const {
    if (auto on_layout = layout_stroke(symbol))
        return on_layout;
    if (const auto spare = spare_holding(symbol))
        return KeyStroke{spares_[*spare].code, false};
    return std::nullopt;
}

}  // namespace wim_dax::input_synthesis
