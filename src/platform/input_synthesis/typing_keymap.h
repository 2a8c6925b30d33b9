#pragma once

// Where the virtual keyboard types each character: on the layout's own key at its first or
// shifted level, else on a key code the layout leaves empty, which the keymap then gives the
// character. Such a keymap is the layout with keys added: a client that reads a key through a
// later keymap than the one it was sent with (Xwayland's X11 clients look a key up when they come
// to it) still reads the same character, so the keymap is never put back after a text. Only a
// text with more new characters than empty key codes takes the keys of earlier ones.

#include <xkbcommon/xkbcommon.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wim_dax::input_synthesis {

struct KeyStroke {
    xkb_keycode_t code = 0;
    bool shift = false;
};

class TypingKeymap {
public:
    // `layout` outlives this object.
    explicit TypingKeymap(xkb_keymap* layout);

    // Gives the leading characters of `symbols` a key, as many as fit, and answers how many:
    // the added keys of earlier texts give way to those of this one when they are too few. Only
    // then does a key change its character, and a client must have read the keys sent before.
    std::size_t place(std::span<const xkb_keysym_t> symbols);
    // Whether `place` added keys since the keymap's text was last taken.
    bool changed() const { return changed_; }
    // Whether it gave a key that typed another character a new one since then.
    bool replaced() const { return replaced_; }
    // The layout's keymap with the added keys, in the XKB text format.
    std::string text();
    // The key of a placed character.
    std::optional<KeyStroke> stroke(xkb_keysym_t symbol) const;

private:
    struct SpareKey {
        xkb_keycode_t code = 0;
        std::string name;  // the layout's name of the code, or one of ours
        std::optional<xkb_keysym_t> symbol;
    };
    std::optional<KeyStroke> layout_stroke(xkb_keysym_t symbol) const;
    std::optional<std::size_t> spare_holding(std::optional<xkb_keysym_t> symbol) const;
    std::optional<std::size_t> free_spare(std::span<const xkb_keysym_t> keep) const;

    xkb_keymap* layout_;
    std::string layout_text_;
    xkb_mod_mask_t shift_mask_ = 0;
    std::vector<SpareKey> spares_;
    bool changed_ = false;
    bool replaced_ = false;
};

}  // namespace wim_dax::input_synthesis
