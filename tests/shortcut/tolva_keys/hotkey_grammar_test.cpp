/*
 * Tests the hotkey values of the tolva-keys back end without a desktop or an event loop. Tables of
 * cases cover how a text is parsed and displayed, how held modifiers match a pattern, and how Mac
 * key codes, X11 key codes and X11 pointer buttons map to keys. Sweeps over the whole range of key
 * numbers, modifier bits or codes then check that displaying and parsing undo each other and that
 * the mappings have the expected size. The count of 126 keys recurs in these sums, so adding a key
 * means changing them together.
 */
#include "shortcut/tolva_keys/hotkey.h"

#include <set>

#include <gtest/gtest.h>

namespace wim_dax::shortcut::tolva_keys {
namespace {

using M = Modifiers;

// The display form of a parsed text, or the text of its error.
std::string outcome(std::string_view text) {
    auto hotkey = Hotkey::parse(text);
    return hotkey ? hotkey->display() : "error: " + hotkey.error().text();
}

TEST(HotkeyGrammar, EdgeCasesOfParsing) {
    // Empty parts are skipped here, so 'ctrl++a' is Ctrl+A, and the order of parts is free. Once a
    // key is found, a further part that is no modifier is refused before its name is looked up:
    // 'a+xyz' reports multiple keys, whereas 'xyz+a' reports an unknown key. 'delete' and
    // 'backspace' are the same key, and 'del' is the forward one.
    const struct {
        std::string_view input;
        std::string_view expected;
    } cases[] = {
        {"", "error: Hotkey cannot be empty (must have at least a key or modifiers)"},
        {"   ", "error: Hotkey cannot be empty (must have at least a key or modifiers)"},
        {"+++", "error: Hotkey cannot be empty (must have at least a key or modifiers)"},
        {"ctrl+", "Ctrl"},
        {"ctrl++a", "Ctrl+A"},
        {"a+ctrl", "Ctrl+A"},
        {"  ctrl +  a ", "Ctrl+A"},
        {"a+b",
         "error: Invalid hotkey format: Multiple keys specified: already have a key, found 'b'"},
        {"A+B",
         "error: Invalid hotkey format: Multiple keys specified: already have a key, found 'B'"},
        {"a+xyz",
         "error: Invalid hotkey format: Multiple keys specified: already have a key, found 'xyz'"},
        {"xyz+a", "error: Unknown key: xyz"},
        {"Ctrl+XYZ", "error: Unknown key: XYZ"},
        {"lctrl+rctrl", "Ctrl"},
        {"cmd+shift", "Shift+Cmd"},
        {"lcmd+rcmd", "Cmd"},
        {"cmd + shift + k", "Shift+Cmd+K"},
        {"del", "ForwardDelete"},
        {"delete", "Delete"},
        {"backspace", "Delete"},
        {"num5", "5"},
        {"keypad5", "Keypad5"},
        {"f13", "F13"},
        {"keypadenter", "KeypadEnter"},
        {"KEYPAD.", "KeypadDecimal"},
        {"\u00a7", "\u00a7"},
        {"\u00a5", "\u00a5"},
        {"\u82f1\u6570", "Eisu"},
        {"\u304b\u306a", "Kana"},
        {"shift+\u212a", "Shift+K"},  // the Kelvin sign lower-cases to k
        {"ctrl+shift+opt+cmd+fn+space", "Ctrl+Opt+Shift+Cmd+Fn+Space"},
        {"F5", "F5"},
        {"lctrl+ropt", "CtrlLeft+OptRight"},
        {"command_left", "CmdLeft"},
        {"altgr+e", "OptRight+E"},
        {"control+alt+delete", "Ctrl+Opt+Delete"},
        {"mouse4+ctrl", "Ctrl+MouseX1"},
        {"numpad1", "error: Unknown key: numpad1"},
        {"kp1", "error: Unknown key: kp1"},
        {"plus", "error: Unknown key: plus"},
        {"pgup", "error: Unknown key: pgup"},
        {"!", "error: Unknown key: !"},
        {"_", "error: Unknown key: _"},
        {"~", "error: Unknown key: ~"},
        {"lwin+a", "error: Unknown key: lwin"},
        {"rmeta", "error: Unknown key: rmeta"},
        {"lsuper", "error: Unknown key: lsuper"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(outcome(input), expected) << "input: '" << input << "'";
    }
    // Naming both sides sets both side bits, 0x080 and 0x004. That is the same value as plain
    // 'ctrl', which is why the table expects 'Ctrl' for it.
    EXPECT_EQ(Hotkey::parse("lctrl+rctrl")->modifiers.bits, 0x084u);
    // Modifiers alone make a valid hotkey in this grammar, and the key is then absent.
    EXPECT_EQ(Hotkey::parse("ctrl+")->key, std::nullopt);
    EXPECT_EQ(Hotkey{}.display(), "(none)");
    EXPECT_EQ(Hotkey::parse("a+b").error().kind(), HotkeyError::Kind::InvalidFormat);
    EXPECT_EQ(Hotkey::parse("  ").error().kind(), HotkeyError::Kind::EmptyHotkey);
    // Errors compare with their detail, which keeps the spelling of the input: 'XYZ', not 'xyz'.
    EXPECT_EQ(Hotkey::parse("Ctrl+XYZ").error(), HotkeyError::unknown_key("XYZ"));
}

TEST(HotkeyGrammar, DisplayFormParsesBackToTheSameHotkey) {
    // The leading nullopt stands for hotkeys of modifiers alone, so these go through the same loop
    // as the keys.
    std::vector<std::optional<Key>> keys{std::nullopt};
    for (int number = 0; number < Key::kCount; ++number) {
        keys.push_back(Key::from_number(number));
    }
    // Either side, one side and both sides of every pair, with and without FN.
    const std::uint32_t modifier_sets[] = {
        0,
        M::CTRL,
        M::CTRL_LEFT,
        M::CTRL_RIGHT,
        M::OPT_RIGHT | M::SHIFT_LEFT,
        M::CMD_LEFT | M::CMD_RIGHT | M::FN,
        M::CMD_RIGHT | M::CTRL_LEFT | M::OPT,
        M::SHIFT_RIGHT | M::OPT_LEFT | M::CTRL_RIGHT | M::CMD_LEFT,
        M::CTRL | M::OPT | M::SHIFT | M::CMD | M::FN,
    };
    std::size_t checked = 0;
    for (const auto& key : keys) {
        for (std::uint32_t bits : modifier_sets) {
            // Neither key nor modifier is the one pair left out, since parsing reports an empty
            // hotkey as an error.
            if (!key && bits == 0) {
                continue;
            }
            const Hotkey hotkey{Modifiers(bits), key};
            const auto parsed = Hotkey::parse(hotkey.display());
            // The message is built only when the assertion fails, so error() isn't read while a
            // value is present.
            ASSERT_TRUE(parsed) << hotkey.display() << ": " << parsed.error().text();
            EXPECT_EQ(*parsed, hotkey) << hotkey.display();
            ++checked;
        }
    }
    // Nine flags, four pairs of sides and FN, give the values 1 to 0x1ff. Each of them has to
    // survive display and parsing without a key.
    for (std::uint32_t bits = 1; bits < 0x200; ++bits) {
        const Hotkey hotkey{Modifiers(bits), std::nullopt};
        EXPECT_EQ(Hotkey::parse(hotkey.display()), hotkey) << hotkey.display();
    }
    // 126 keys with nine modifier sets each, plus the eight sets that aren't empty without a key:
    // 1134 + 8 = 1142. A loop that skipped cases would show up here.
    EXPECT_EQ(checked, 126u * 9u + 8u);
}

TEST(HotkeyGrammar, KeyNamesAreDistinctAndEveryKeyHasOne) {
    std::set<std::string_view> names;
    for (int number = 0; number < Key::kCount; ++number) {
        // A shared name would collapse in the set and lower its size. The set keeps views after
        // the temporary key is gone, so name() has to refer to text that outlives the key.
        names.insert(Key::from_number(number)->name());
    }
    EXPECT_EQ(names.size(), 126u);
    EXPECT_EQ(Key::from_number(126), std::nullopt);
    // Numbers run from 0 to 125, and these two pin the order: a key inserted before Space would
    // shift both.
    EXPECT_EQ(Key(Key::MouseX2).number(), 125);
    EXPECT_EQ(Key(Key::Space).number(), 64);
}

TEST(HotkeyGrammar, ModifierMatching) {
    // Each pair of sides is judged by itself. A pattern with both sides takes either one; a
    // pattern with one side needs that side but tolerates the other as well, so CMD_RIGHT matches
    // both Cmd keys held and not CMD_LEFT alone. A pair or FN that the pattern lacks must not be
    // held, and one it has must be, so an empty pattern matches only when nothing is held.
    const struct {
        std::uint32_t pattern;
        std::uint32_t held;
        bool matches;
    } cases[] = {
        {M::CMD_RIGHT, M::CMD_RIGHT, true},
        {M::CMD_RIGHT, M::CMD_RIGHT | M::CMD_LEFT, true},
        {M::CMD_RIGHT, M::CMD_LEFT, false},
        {M::CMD, 0, false},
        {M::CMD, M::CMD_LEFT, true},
        {M::CMD, M::CMD_RIGHT, true},
        {M::CTRL, M::CTRL_LEFT | M::SHIFT_LEFT, false},  // extra modifiers never match
        {M::CTRL, M::CTRL_RIGHT | M::SHIFT_RIGHT, false},
        {M::CTRL_LEFT | M::CTRL_RIGHT, M::CTRL_RIGHT, true},
        {M::CTRL_LEFT, M::CTRL_LEFT | M::CTRL_RIGHT, true},
        {M::OPT | M::FN, M::OPT_LEFT, false},
        {M::OPT, M::OPT_LEFT | M::FN, false},
        {M::OPT | M::FN, M::OPT_RIGHT | M::FN, true},
        {0, 0, true},
        {0, M::FN, false},
    };
    for (const auto& [pattern, held, matches] : cases) {
        EXPECT_EQ(Modifiers(pattern).matches(Modifiers(held)), matches)
            << Modifiers(pattern).display() << " against " << Modifiers(held).display();
    }
}

TEST(HotkeyGrammar, MacKeyCodes) {
    // Code 0 is a real key here, A, so a code without a key has to give nullopt and not zero.
    const struct {
        std::uint16_t code;
        std::optional<Key> key;
    } cases[] = {
        {0, Key::A},           {49, Key::Space},       {53, Key::Escape},   {55, std::nullopt},
        {54, std::nullopt},    {63, std::nullopt},     {57, Key::CapsLock}, {114, Key::Insert},
        {176, Key::Dictation}, {177, std::nullopt},    {500, std::nullopt}, {10, Key::Section},
        {93, Key::Yen},        {71, Key::KeypadClear}, {64, Key::F17},      {111, Key::F12},
    };
    for (const auto& [code, key] : cases) {
        EXPECT_EQ(Key::from_keycode(code), key) << code;
    }
    std::set<int> produced;
    int mapped = 0;
    // Stops at 176, the code of Dictation. Counting hits beside the set of distinct keys reveals
    // two codes that lead to one key.
    for (std::uint16_t code = 0; code <= 176; ++code) {
        if (const auto key = Key::from_keycode(code)) {
            produced.insert(key->number());
            ++mapped;
        }
    }
    EXPECT_EQ(mapped, static_cast<int>(produced.size())) << "no key has two codes";
    // Every key but the media keys, F21 to F24, Pause, ScrollLock, NumLock, PrintScreen and
    // the five mouse buttons.
    EXPECT_EQ(mapped, 126 - 4 - 4 - 4 - 5);
}

TEST(HotkeyGrammar, X11KeyCodes) {
    // The eight codes from 37 to 134 that give no key belong to modifiers and return in the table
    // below. A code beyond the 8-bit range of X, such as 1000, has to give nullopt too.
    const struct {
        std::uint32_t keycode;
        std::optional<Key> key;
    } cases[] = {
        {38, Key::A},
        {65, Key::Space},
        {9, Key::Escape},
        {66, Key::CapsLock},
        {19, Key::Digit0},
        {67, Key::F1},
        {96, Key::F12},
        {191, Key::F13},
        {22, Key::Delete},
        {119, Key::ForwardDelete},
        {118, Key::Insert},
        {104, Key::KeypadEnter},
        {172, Key::PlayPause},
        {107, Key::PrintScreen},
        {135, Key::ContextMenu},
        {37, std::nullopt},
        {105, std::nullopt},
        {50, std::nullopt},
        {62, std::nullopt},
        {64, std::nullopt},
        {108, std::nullopt},
        {133, std::nullopt},
        {134, std::nullopt},
        {0, std::nullopt},
        {121, std::nullopt},
        {255, std::nullopt},
        {1000, std::nullopt},
    };
    for (const auto& [keycode, key] : cases) {
        EXPECT_EQ(Key::from_x11_keycode(keycode), key) << keycode;
    }
    const struct {
        std::uint32_t keycode;
        std::uint32_t flag;
    } modifiers[] = {
        {37, M::CTRL_LEFT}, {105, M::CTRL_RIGHT}, {50, M::SHIFT_LEFT}, {62, M::SHIFT_RIGHT},
        {64, M::OPT_LEFT},  {108, M::OPT_RIGHT},  {133, M::CMD_LEFT},  {134, M::CMD_RIGHT},
    };
    for (const auto& [keycode, flag] : modifiers) {
        EXPECT_EQ(modifier_from_x11_keycode(keycode), flag) << keycode;
        EXPECT_EQ(x11_keycode_of_modifier(flag), keycode) << keycode;
    }
    EXPECT_EQ(modifier_from_x11_keycode(38), 0u);
    EXPECT_EQ(x11_keycode_of_modifier(M::FN), 0u) << "X has no function key";
    // CTRL means both sides, so no single key code fits it and the answer is 0, which X doesn't
    // use for a key.
    EXPECT_EQ(x11_keycode_of_modifier(M::CTRL), 0u);

    int with_code = 0;
    for (int number = 0; number < Key::kCount; ++number) {
        const Key key = *Key::from_number(number);
        // Keys without a code are passed over here; the sum after the loop checks that there are
        // exactly seven, leaving 119.
        if (const auto keycode = key.x11_keycode()) {
            EXPECT_EQ(Key::from_x11_keycode(*keycode), key) << key.name();
            ++with_code;
        }
    }
    // All but KeypadClear, Dictation and the five mouse buttons.
    EXPECT_EQ(with_code, 126 - 2 - 5);
}

TEST(HotkeyGrammar, X11PointerButtons) {
    // X reports wheel movement as buttons 4 to 7, so they must not become keys; the side buttons
    // start at 8.
    const struct {
        std::uint32_t button;
        std::optional<Key> key;
    } cases[] = {
        {1, Key::MouseLeft}, {2, Key::MouseMiddle}, {3, Key::MouseRight},
        {4, std::nullopt},   {5, std::nullopt},     {7, std::nullopt},
        {8, Key::MouseX1},   {9, Key::MouseX2},     {10, std::nullopt},
    };
    for (const auto& [button, key] : cases) {
        EXPECT_EQ(Key::from_x11_button(button), key) << button;
    }
}

TEST(HotkeyGrammar, ErrorTexts) {
    // Each factory adds its own prefix to the detail it is given, and hotkey_not_found writes the
    // id as 'HotkeyId(7)'.
    const struct {
        HotkeyError error;
        std::string_view text;
    } cases[] = {
        {HotkeyError::io("disk"), "IO error: disk"},
        {HotkeyError::event_tap_creation("Event tap thread terminated unexpectedly"),
         "Failed to create event tap: Event tap thread terminated unexpectedly"},
        {HotkeyError::run_loop_source(), "Failed to create run loop source"},
        {HotkeyError::hotkey_not_found(HotkeyId{7}), "Hotkey with id HotkeyId(7) not found"},
        {HotkeyError::already_registered("Ctrl+A (id: HotkeyId(0))"),
         "Hotkey already registered: Ctrl+A (id: HotkeyId(0))"},
        {HotkeyError::event_loop_not_running(), "Event loop not running"},
        {HotkeyError::timeout(), "Operation timed out"},
        {HotkeyError::recording_failed(), "Failed to start recording"},
        {HotkeyError::platform("x"), "Platform error: x"},
        {HotkeyError::unknown_modifier("hyper"), "Unknown modifier: hyper"},
        {HotkeyError::mutex_poisoned(), "Internal error: Mutex poisoned"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.text(), text);
    }
    // Checks just for the mention of the X11 desktop, so the rest of this text may change freely.
    EXPECT_NE(HotkeyError::accessibility_not_granted().text().find("X11 desktop"),
              std::string::npos);
}

}  // namespace
}  // namespace wim_dax::shortcut::tolva_keys
