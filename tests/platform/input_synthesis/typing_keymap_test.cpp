// The keymap the virtual keyboard types with, read back as a client reads it: every placed
// character comes out of its key, the layout's keys keep their characters, and a text with more
// new characters than empty key codes is placed in parts.

#include "platform/input_synthesis/typing_keymap.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input_synthesis/typed_characters.h"

namespace wim_dax::input_synthesis {
namespace {

struct FreeContext {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct FreeKeymap {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct FreeState {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Keymap = std::unique_ptr<xkb_keymap, FreeKeymap>;

std::vector<xkb_keysym_t> symbols_of(std::string_view text) {
    std::vector<xkb_keysym_t> symbols;
    for (const char32_t point : code_points(text))
        symbols.push_back(keysym_for(point));
    return symbols;
}

class TypingKeymapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context_, nullptr);
        layout_.reset(
            xkb_keymap_new_from_names(context_.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_NE(layout_, nullptr);
        typing_.emplace(layout_.get());
    }

    // The character a client reads from the placed key of `symbol`, through the keymap's text.
    static xkb_keysym_t read_back(xkb_keymap* keymap, const KeyStroke& stroke) {
        std::unique_ptr<xkb_state, FreeState> state(xkb_state_new(keymap));
        const xkb_mod_mask_t shift = xkb_mod_mask_t{1}
                                     << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        xkb_state_update_mask(state.get(), stroke.shift ? shift : 0, 0, 0, 0, 0, 0);
        return xkb_state_key_get_one_sym(state.get(), stroke.code);
    }

    Keymap compiled() {
        const std::string text = typing_->text();
        return Keymap(xkb_keymap_new_from_string(
            context_.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }

    std::unique_ptr<xkb_context, FreeContext> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    Keymap layout_;
    std::optional<TypingKeymap> typing_;
};

TEST_F(TypingKeymapTest, EveryCharacterOfATextComesOutOfItsKey) {
    const struct {
        const char* name;
        const char* text;
        bool new_keys;
    } cases[] = {
        {"LayoutAlone", "Quick brown fox 1234567890 JUMPS over; <&>?\n\t", false},
        {"CharactersTheLayoutLacks", "Grüße, Ärger & 世界 — ok", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto symbols = symbols_of(c.text);
        EXPECT_EQ(typing_->place(symbols), symbols.size());
        EXPECT_EQ(typing_->changed(), c.new_keys);
        EXPECT_FALSE(typing_->replaced());
        const Keymap keymap = compiled();
        ASSERT_NE(keymap, nullptr);
        for (const xkb_keysym_t symbol : symbols) {
            const auto stroke = typing_->stroke(symbol);
            ASSERT_TRUE(stroke) << symbol;
            EXPECT_LE(stroke->code, 255u) << symbol;
            EXPECT_EQ(read_back(keymap.get(), *stroke), symbol);
            // The layout's own keymap reads the same key alike where it has the character.
            if (!c.new_keys)
                EXPECT_EQ(read_back(layout_.get(), *stroke), symbol);
        }
    }
}

// Twenty-five characters no layout has, after two of an earlier text: the first part fits the
// empty key codes, and only the next part takes the earlier text's keys.
TEST_F(TypingKeymapTest, ATextOfMoreNewCharactersThanEmptyKeysIsPlacedInParts) {
    const auto earlier = symbols_of("世界");
    ASSERT_EQ(typing_->place(earlier), earlier.size());
    (void)typing_->text();
    const auto symbols = symbols_of("一二三四五六七八九十百千万亿天地人日月山川水火木金");
    const std::size_t first = typing_->place(symbols);
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, symbols.size());
    EXPECT_TRUE(typing_->replaced());
    EXPECT_FALSE(typing_->stroke(earlier[0]) && typing_->stroke(earlier[1]));
    const Keymap keymap = compiled();
    ASSERT_NE(keymap, nullptr);
    for (std::size_t i = 0; i < first; ++i)
        EXPECT_EQ(read_back(keymap.get(), *typing_->stroke(symbols[i])), symbols[i]);
    const auto rest = std::span(symbols).subspan(first);
    EXPECT_GT(typing_->place(rest), 0u);
    EXPECT_TRUE(typing_->stroke(rest[0]));
}

}  // namespace
}  // namespace wim_dax::input_synthesis
